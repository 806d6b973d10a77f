// Each page of the mock at the window's minimum and default sizes: nothing sticks out of the
// workspace sideways, no text overflows its box unless cut with an ellipsis, and a picture of
// each is kept in test-results/ for a look.

import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { beforeAll, describe, expect, it } from 'vitest';
import { openMockPage, settled, useBrowser } from './harness';

const SHOTS = fileURLToPath(new URL('../../test-results', import.meta.url));
const SIZES = [
  { width: 1000, height: 680 },
  { width: 1280, height: 840 },
];
const SECTIONS: [string, string][] = [
  ['home', 'Console'],
  ['devices', 'Devices'],
  ['controller', 'Controller'],
  ['settings', 'Settings'],
];

const env = useBrowser();
beforeAll(() => void mkdirSync(SHOTS, { recursive: true }));

const LONG = 'Nintendo Switch in the upstairs bedroom at the far end of the hall';

// Long names everywhere the pages show one: they must be cut, not push the layout apart.
async function lengthenTexts(page: Page): Promise<void> {
  await page.evaluate(async (long) => {
    const bridge = window.__QUORVEX_BRIDGE__!;
    await bridge.invoke('host_add', {
      host: { id: 'long', name: long, addr: 'fd00:1234:5678:9abc:def0:1234:5678:9abc', ftp_port: 65535, ftp_user: 'a-rather-long-user-name' },
    });
    await bridge.invoke('config_set', { patch: { syscon_addr: 'switch-upstairs-bedroom.home.arpa.example', download_dir: `/home/demo/${long}` } });
  }, LONG);
  await page.getByRole('button', { name: 'Rescan' }).click();
  await page.locator('.host, .hero').first().waitFor();
}

describe.each(SIZES)('pages at $width x $height', (viewport) => {
  const cases = SECTIONS.flatMap(([section, label]) => [false, true].map((long) => ({ section, label, long })));
  it.each(cases)('$section fits (long texts: $long)', async ({ section, label, long }) => {
    const { page, context } = await openMockPage(env.browser, env.server, { viewport, reducedMotion: 'reduce' });
    try {
      if (long) await lengthenTexts(page);
      await page.getByRole('navigation', { name: 'Sections' }).getByRole('button', { name: label }).click();
      if (section === 'devices') await page.getByRole('button', { name: 'Add console' }).click();
      // Away from the buttons: a hovered primary button's sheen lies outside its box.
      await page.mouse.move(0, 0);
      await settled(page);
      const problems = await page.evaluate(() => {
        const found: string[] = [];
        const ws = document.querySelector('.workspace')!;
        if (ws.scrollWidth > ws.clientWidth) found.push(`workspace scrolls sideways: ${ws.scrollWidth} > ${ws.clientWidth}`);
        const inner = ws.querySelector('.workspace__inner')!.getBoundingClientRect();
        for (const el of ws.querySelectorAll<HTMLElement>('.page *')) {
          const r = el.getBoundingClientRect();
          if (r.width === 0 || getComputedStyle(el).position === 'absolute') continue;
          if (r.right > inner.right + 0.5 || r.left < inner.left - 0.5) {
            found.push(`${el.className || el.tagName} sticks out: ${r.left}-${r.right} of ${inner.left}-${inner.right}`);
          }
          const s = getComputedStyle(el);
          const cut = s.textOverflow === 'ellipsis';
          // A text field scrolls its own text.
          if (el.tagName === 'INPUT') continue;
          if (!cut && el.children.length === 0 && el.scrollWidth > el.clientWidth + 1 && s.overflow !== 'visible') {
            found.push(`${el.className || el.tagName} overflows (${el.scrollWidth} > ${el.clientWidth}): ${el.textContent}`);
          }
        }
        return found;
      });
      await page.screenshot({ path: `${SHOTS}/${section}-${viewport.width}${long ? '-long' : ''}.png`, fullPage: false });
      await page.locator('.workspace').evaluate((el) => el.scrollTo(0, el.scrollHeight));
      await page.screenshot({ path: `${SHOTS}/${section}-${viewport.width}${long ? '-long' : ''}-end.png`, fullPage: false });
      expect(problems).toEqual([]);
    } finally {
      await context.close();
    }
  });
});
