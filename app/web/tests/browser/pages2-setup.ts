// What the page tests of the library, downloads, files, convert, game index and homebrew pages
// share: one chromium and one page server per test file, and small readers.

import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll } from 'vitest';
import { launchChromium, serveDist, type DistServer } from './harness';

export interface Started {
  browser: Browser;
  server: DistServer;
}

/** Starts chromium and the page server before the file's tests and stops them after. */
export function useBrowser(): Started {
  const started = {} as Started;
  beforeAll(async () => {
    started.server = await serveDist();
    started.browser = await launchChromium();
  });
  afterAll(async () => {
    await started.browser?.close();
    await started.server?.close();
  });
  return started;
}

export const texts = (page: Page, selector: string) => page.locator(selector).allInnerTexts();
export const notice = (page: Page) => page.locator('.notice__text').innerText();
