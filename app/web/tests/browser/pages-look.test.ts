// The six pages at the smallest and the default window size, with long names: screenshots in
// test-results, and nothing wider than the workspace or drawn over a neighbour.

import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { CATALOG, consoleSnap, DOWNLOADS, file, HITS, INSTALLED } from './pages-fixture';
import { openPage, useBrowser } from './harness';

const SHOTS = fileURLToPath(new URL('../../test-results', import.meta.url));

const started = useBrowser();
beforeAll(() => void mkdirSync(SHOTS, { recursive: true }));

const ROOT = '/home/u/Downloads/quorvex-switch';

const answers = {
  snapshot: consoleSnap(),
  library: INSTALLED,
  downloads_list: DOWNLOADS,
  local_root: ROOT,
  fm_local: [...DOWNLOADS, ...Array.from({ length: 30 }, (_, i) => file(ROOT, `update ${i}.nsp`, false, 1024 ** 2 * (i + 1)))],
  list_storage: [file('/', 'atmosphere', true), file('/', 'switch', true), file('/', 'a-very-long-homebrew-file-name-that-goes-on.nro', false, 3 * 1024 ** 2)],
  convert_inspect: { path: `${ROOT}/x.nsp`, name: 'x.nsp', size: 7301444403, format: 'nsp', title_id: '0100000000010000', parts: 0, is_part: false },
  store_search: HITS,
  ia_search: [{ id: 'pack', title: `${'A very long Internet Archive item title '.repeat(3)}`, files_count: 14, size_bytes: 3 * 1024 ** 3 }],
  ia_files: Array.from({ length: 12 }, (_, i) => ({ name: `switch-pack-part-${i}.nsp`, size_bytes: 1024 ** 3, url: `https://archive.invalid/${i}` })),
  homebrew_catalog: CATALOG,
};

/** Elements of the page wider than their scroller, or overlapping a sibling. */
function layoutFaults(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const faults: string[] = [];
    const ws = document.querySelector('.workspace') as HTMLElement;
    if (ws.scrollWidth > ws.clientWidth) faults.push(`workspace scrolls sideways: ${ws.scrollWidth} > ${ws.clientWidth}`);
    const wsBox = ws.getBoundingClientRect();
    for (const el of Array.from(ws.querySelectorAll<HTMLElement>('.page *'))) {
      const box = el.getBoundingClientRect();
      if (box.width === 0) continue;
      if (box.right > wsBox.right + 0.5 || box.left < wsBox.left - 0.5) faults.push(`outside: ${el.className || el.tagName}`);
    }
    // Siblings in a row or a grid never cover one another.
    for (const parent of Array.from(ws.querySelectorAll<HTMLElement>('.page, .page *'))) {
      const kids = Array.from(parent.children).filter((k) => getComputedStyle(k).position !== 'absolute') as HTMLElement[];
      for (let i = 0; i < kids.length; i++) {
        for (let j = i + 1; j < kids.length; j++) {
          const a = kids[i].getBoundingClientRect();
          const b = kids[j].getBoundingClientRect();
          const w = Math.min(a.right, b.right) - Math.max(a.left, b.left);
          const h = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
          if (w > 1 && h > 1) faults.push(`overlap: ${kids[i].className} / ${kids[j].className}`);
        }
      }
    }
    return faults;
  });
}

const SECTIONS = [
  ['library', 'Library'],
  ['downloads', 'Downloads'],
  ['files', 'Files'],
  ['convert', 'Convert'],
  ['store', 'Game Index'],
  ['homebrew', 'Homebrew'],
] as const;

// One page a window size, walked through the sections one test each: each test's time is that
// of one section, however slowly a loaded machine draws.
describe.each([
  { width: 1000, height: 680 },
  { width: 1280, height: 840 },
])('page looks at $width x $height', (viewport) => {
  let opened: Awaited<ReturnType<typeof openPage>>;
  let page: Page;
  beforeAll(async () => {
    opened = await openPage(started.browser, started.server, { answers }, { viewport, reducedMotion: 'reduce' });
    page = opened.page;
    await page.locator('.app').waitFor();
  });
  afterAll(() => opened?.context.close());

  it.each(SECTIONS)('lays out %s', async (id, label) => {
    await page.locator(`.rail__item[title^="${label} "]`).click();
    await page.locator('.page__title').first().waitFor();
    if (id === 'library') await page.locator('.lib-tile').first().waitFor();
    if (id === 'files') {
      await page.locator('.fm-list').nth(1).waitFor();
      // A long folder scrolls inside its pane, which keeps its place.
      const list = await page.locator('.fm-list').first().evaluate((el) => [el.clientHeight, el.scrollHeight]);
      expect(list[0]).toBeLessThanOrEqual(420);
      expect(list[1]).toBeGreaterThan(list[0]);
    }
    if (id === 'convert') {
      await page.getByPlaceholder('/Users/you/Downloads/game.nsp').first().fill(`${ROOT}/x.nsp`);
      await page.getByRole('button', { name: 'Inspect' }).click();
      await page.locator('.cv-inspection').waitFor();
    }
    if (id === 'store') {
      await page.getByLabel('Search Switch games').fill('zelda');
      await page.getByLabel('Search Switch games').press('Enter');
      await page.locator('.gi-card').first().waitFor();
      await page.screenshot({ path: `${SHOTS}/page-${id}-${viewport.width}.png` });
      expect(await layoutFaults(page), id).toEqual([]);
      await page.getByRole('tab', { name: 'Internet Archive' }).click();
      await page.locator('.workspace').getByRole('button', { name: 'Search', exact: true }).click();
      await page.locator('.workspace').getByRole('button', { name: 'Files', exact: true }).click();
      await page.locator('.gi-files').waitFor();
    }
    if (id === 'homebrew') await page.locator('.hb-card').first().waitFor();
    const shot = id === 'store' ? 'archive' : id;
    await page.screenshot({ path: `${SHOTS}/page-${shot}-${viewport.width}.png` });
    expect(await layoutFaults(page), shot).toEqual([]);
  });
});
