// Small readers shared by the page tests of the library, downloads, files, convert, game index
// and homebrew pages.

import type { Page } from 'playwright-core';

export const texts = (page: Page, selector: string) => page.locator(selector).allInnerTexts();
export const notice = (page: Page) => page.locator('.notice__text').innerText();
