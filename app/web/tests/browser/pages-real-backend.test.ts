// The library, files, convert and downloads pages against the real back end: the application's
// own dispatcher (quorvex_dispatch_stdio, path in QUORVEX_DISPATCH) over temporary home and data
// folders, reached through the forwarding bridge. Runs from ctest, which builds the helper.

import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type ForwardedPage, useBrowser } from './harness';
import { DISPATCH_HELPER as HELPER, openOnBackend, RealBackend } from './real-dispatcher';

const env = useBrowser();
let work: string;
let downloads: string;
let backend: RealBackend;
let opened: ForwardedPage;
let page: Page;

beforeAll(async () => {
  if (!HELPER) return;
  work = mkdtempSync(join(tmpdir(), 'quorvex-pages-'));
  downloads = join(work, 'home', 'Downloads', 'quorvex-switch');
  mkdirSync(join(downloads, 'parts'), { recursive: true });
  writeFileSync(join(downloads, 'Small Game.nsp'), Buffer.from(Array.from({ length: 3000 }, (_, i) => i % 251)));
  writeFileSync(join(downloads, 'zeta.xci'), Buffer.alloc(1536, 2));
  // Parts of 1 KiB: the split of a 3,000-byte package gives three. No MCP server: no fixed port.
  mkdirSync(join(work, 'data', 'quorvex-switch'), { recursive: true });
  writeFileSync(join(work, 'data', 'quorvex-switch', 'config.json'), JSON.stringify({ split_bytes: 1024, mcp_enabled: false }));
  backend = new RealBackend(HELPER, { home: join(work, 'home'), data: join(work, 'data') });
  opened = await openOnBackend(env.browser, env.server, backend, { reducedMotion: 'reduce' });
  page = opened.page;
});

afterAll(async () => {
  await opened?.context.close();
  await backend?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

const texts = (selector: string) => page.locator(selector).allInnerTexts();
const go = (label: string) => page.locator(`.rail__item[title^="${label} "]`).click();

describe.skipIf(!HELPER)('library, files, convert and downloads on the real back end', () => {
  it('Files lists the download folder, opens a sub-folder and goes up; the console pane has no responder', async () => {
    await go('Files');
    const local = page.getByRole('region', { name: 'This computer' });
    await expect.poll(() => local.locator('.fm-path').innerText()).toBe(downloads);
    await expect.poll(() => local.locator('.pg-row').allInnerTexts()).toEqual([
      'parts\nfolder',
      'Small Game.nsp\n2.9 KB',
      'zeta.xci\n1.5 KB',
    ]);
    await local.getByRole('button', { name: 'parts folder' }).click();
    await expect.poll(() => local.locator('.fm-none').innerText()).toBe('Empty folder');
    expect(await local.locator('.fm-path').innerText()).toBe(join(downloads, 'parts'));
    await local.getByRole('button', { name: 'Up', exact: true }).click();
    await expect.poll(() => local.locator('.pg-row').count()).toBe(3);
    expect(await page.getByRole('region', { name: 'Console' }).locator('.empty__title').innerText()).toBe('No MTP responder');
    expect(backend.calls.filter(([c]) => c === 'fm_local').map(([, a]) => a)).toEqual([
      { dir: downloads },
      { dir: join(downloads, 'parts') },
      { dir: downloads },
    ]);
  });

  it('Library shows the local packages with monograms; Convert inspects one of them', async () => {
    await go('Library');
    await expect.poll(() => page.locator('.page__title').innerText()).toBe('Local packages');
    await expect.poll(() => texts('.lib-tile__name')).toEqual(['Small Game.nsp', 'zeta.xci']);
    expect(await texts('.lib-tile .cover__mono')).toEqual(['SG', 'Z']);

    await go('Convert');
    const path = page.getByLabel('File or base path');
    await path.fill(join(downloads, 'Small Game.nsp'));
    await path.press('Enter');
    await expect.poll(() => page.locator('.cv-inspection .device__row').first().innerText()).toBe('name\nSmall Game.nsp');
    expect(await page.locator('.cv-inspection .device__row', { hasText: 'size' }).innerText()).toBe('size\n2.9 KB');
  });

  it('Downloads lists the files and deletes one after asking', async () => {
    await go('Downloads');
    await expect.poll(() => texts('.downloads .pg-row__name')).toEqual(['Small Game.nsp', 'zeta.xci']);
    page.once('dialog', (d) => void d.accept());
    await page.locator('.pg-row', { hasText: 'zeta.xci' }).getByRole('button', { name: 'Delete' }).click();
    await expect.poll(() => texts('.downloads .pg-row__name')).toEqual(['Small Game.nsp']);
    expect(readdirSync(downloads).sort()).toEqual(['Small Game.nsp', 'parts']);
  });

  it('Convert splits a package into parts, which Downloads lists, and merges them back', async () => {
    await go('Convert');
    const path = page.getByLabel('File or base path');
    await path.fill(join(downloads, 'Small Game.nsp'));
    await page.locator('.workspace').getByRole('button', { name: 'Split for FAT32' }).click();
    // A small split ends at once: its end's notice follows the page's own.
    await expect.poll(() => page.locator('.notice__text').innerText()).toBe('Small Game.nsp: done');
    await expect.poll(() => texts('.job .chip'), { timeout: 10_000 }).toEqual(['done']);
    expect(readdirSync(downloads).filter((n) => n.includes('.nsp.')).sort()).toEqual([
      'Small Game.nsp.00',
      'Small Game.nsp.01',
      'Small Game.nsp.02',
    ]);

    // The job's end kept what was typed.
    expect(await path.inputValue()).toBe(join(downloads, 'Small Game.nsp'));
    await path.fill(join(downloads, 'Small Game.nsp.01'));
    await page.getByLabel('Merge output').fill(join(downloads, 'joined.nsp'));
    await page.locator('.workspace').getByRole('button', { name: 'Merge parts' }).click();
    await expect.poll(() => texts('.job .chip'), { timeout: 10_000 }).toEqual(['done', 'done']);
    expect(readFileSync(join(downloads, 'joined.nsp'))).toEqual(readFileSync(join(downloads, 'Small Game.nsp')));
    expect(backend.calls.filter(([c]) => c === 'convert_split' || c === 'convert_merge')).toEqual([
      ['convert_split', { path: join(downloads, 'Small Game.nsp') }],
      ['convert_merge', { base: join(downloads, 'Small Game.nsp'), out: join(downloads, 'joined.nsp') }],
    ]);

    await go('Downloads');
    await expect.poll(() => texts('.downloads .pg-row__name')).toEqual(
      expect.arrayContaining(['Small Game.nsp.00', 'Small Game.nsp.01', 'Small Game.nsp.02', 'joined.nsp']),
    );
  });
});
