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

// What an unreachable game index answers a search with: the address asked, then the reason.
const ADDRESS = 'http://127.0.0.1:3011/games?platform=switch&limit=20&q=';
const QUERY = 'the%20legend%20of%20zelda%20tears%20of%20the%20kingdom%20collectors%20edition%20';
const REASON = ': error sending request: client error (Connect): tcp connect error: Connection refused (os error 111)';
const LONG_ERROR = ADDRESS + QUERY.repeat(4).slice(0, 300 - ADDRESS.length - REASON.length) + REASON;

describe.each(SIZES)('a long notice at $width x $height', (viewport) => {
  it('wraps to show the whole error, its last word included, over nothing else', async () => {
    expect(LONG_ERROR).toHaveLength(300);
    const { page, context } = await openMockPage(env.browser, env.server, {
      viewport,
      reducedMotion: 'reduce',
      installClock: true,
      failures: { store_search: LONG_ERROR },
    });
    try {
      await page.getByRole('navigation', { name: 'Sections' }).getByRole('button', { name: 'Game Index' }).click();
      await page.getByRole('searchbox').fill('the legend of zelda tears of the kingdom');
      // Page time stands still from here: the notice stays however slowly the machine runs.
      await page.clock.pauseAt(Date.now() + 1000);
      await page.getByRole('searchbox').press('Enter');
      const text = page.locator('.notice__text');
      await text.waitFor();
      expect(await text.textContent()).toBe(`search failed: ${LONG_ERROR}`);
      expect(await text.getAttribute('title')).toBe(`search failed: ${LONG_ERROR}`);

      const found = await page.evaluate(() => {
        const problems: string[] = [];
        const el = document.querySelector<HTMLElement>('.notice__text')!;
        const box = el.getBoundingClientRect();
        const lines = Math.round(box.height / parseFloat(getComputedStyle(el).lineHeight));
        // The last word's boxes lie inside the text's own (which clips) and inside the window.
        const node = el.firstChild as Text;
        const range = document.createRange();
        range.setStart(node, node.data.lastIndexOf(' ') + 1);
        range.setEnd(node, node.data.length);
        const word = [...range.getClientRects()];
        for (const r of word) {
          const inside =
            r.top >= box.top - 0.5 && r.bottom <= box.bottom + 0.5 && r.left >= box.left - 0.5 && r.right <= box.right + 0.5;
          if (!inside) problems.push(`last word outside its box: ${r.left},${r.top}-${r.right},${r.bottom}`);
        }
        if (word.length === 0) problems.push('last word has no box');
        if (el.scrollHeight > el.clientHeight + 1) problems.push(`text cut: ${el.scrollHeight} > ${el.clientHeight}`);
        const card = document.querySelector('.notice__card')!.getBoundingClientRect();
        if (card.left < 0 || card.right > innerWidth || card.top < 0 || card.bottom > innerHeight) {
          problems.push('card outside the window');
        }
        const overlaps = (a: DOMRect, b: DOMRect) =>
          a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
        const chip = document.querySelector('.notice .chip')!.getBoundingClientRect();
        if (overlaps(chip, box)) problems.push('chip over the text');
        for (const sel of ['.topbar', '.rail', '.inspector', '.statusbar']) {
          const other = document.querySelector(sel)!.getBoundingClientRect();
          if (other.width > 0 && overlaps(card, other)) problems.push(`card over ${sel}`);
        }
        return { problems, lines };
      });
      await page.screenshot({ path: `${SHOTS}/notice-${viewport.width}.png` });
      expect(found.problems).toEqual([]);
      expect(found.lines).toBeGreaterThan(1);
      expect(found.lines).toBeLessThanOrEqual(5);
    } finally {
      await context.close();
    }
  });
});
