// The library, files, convert and downloads pages against the real back end: the application's
// own dispatcher (quorvex_dispatch_stdio, path in QUORVEX_DISPATCH) over temporary home and data
// folders, reached through the forwarding bridge. Runs from ctest, which builds the helper.

import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import type { Job, JobProgress } from '../../src/types';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type ForwardedPage, lastNotice, openForwardedPage, StdioDispatcher, useBrowser } from './harness';

const HELPER = process.env.QUORVEX_DISPATCH;

const env = useBrowser();
let work: string;
let downloads: string;
let backend: StdioDispatcher;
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
  backend = new StdioDispatcher(HELPER, {
    PATH: process.env.PATH ?? '/usr/bin:/bin',
    HOME: join(work, 'home'),
    XDG_DATA_HOME: join(work, 'data'),
    TMPDIR: tmpdir(),
  });
  opened = await openForwardedPage(env.browser, env.server, (cmd, args) => backend.call(cmd, args), { reducedMotion: 'reduce' });
  page = opened.page;
  backend.onEvent = (name, payload) => void opened.deliver(name, payload).catch(() => {});
  await page.locator('.app').waitFor({ timeout: 30_000 });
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
    await expect.poll(() => lastNotice(page)).toBe('Small Game.nsp: done');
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

  it('a long split shows its row with Cancel as soon as it starts; Cancel ends it cancelled with no parts left', async () => {
    // Sparse: 8 GiB to read and write in 128 MiB parts, far longer than the page takes to show the row.
    const folder = join(work, 'big');
    mkdirSync(folder);
    const pack = join(folder, 'Big Game.nsp');
    writeFileSync(pack, '');
    truncateSync(pack, 8 * 1024 ** 3);
    expect(await backend.call('config_set', { patch: { split_bytes: 128 * 1024 ** 2 } })).toHaveProperty('ok');
    const ends: Job[] = [];
    const latest: { progress?: JobProgress } = {};
    // Progress comes once per MiB, faster than the road into the page carries it: pass on only the
    // latest, or the page's answers would wait behind a backlog of stale progress.
    let pending: JobProgress | null = null;
    let carrying = false;
    const carry = () => {
      if (carrying || pending === null) return;
      const p = pending;
      pending = null;
      carrying = true;
      void opened.deliver('job://progress', p).catch(() => {}).finally(() => {
        carrying = false;
        carry();
      });
    };
    const forward = backend.onEvent;
    backend.onEvent = (name, payload) => {
      if (name === 'job://progress') {
        latest.progress = pending = payload as JobProgress;
        return carry();
      }
      if (name === 'job://job') ends.push(payload as Job);
      forward(name, payload);
    };
    try {
      await go('Convert');
      const path = page.getByLabel('File or base path');
      await path.fill(pack);
      const before = backend.calls.length;
      await page.locator('.workspace').getByRole('button', { name: 'Split for FAT32' }).click();
      const row = page.locator('.job', { hasText: 'Big Game.nsp' });
      const cancel = row.getByRole('button', { name: 'Cancel' });
      await cancel.waitFor({ timeout: 30_000 });
      // The row came while the job ran: no end yet, and its bytes short of the whole.
      expect(ends).toEqual([]);
      const p = latest.progress;
      expect(p === undefined || p.done < p.total).toBe(true);
      expect(backend.calls.slice(before).map(([c]) => c)).toEqual(['convert_split', 'jobs']);

      await cancel.click();
      await expect.poll(() => row.locator('.chip').allInnerTexts(), { timeout: 30_000 }).toEqual(['cancelled']);
      expect(ends.map((j) => [j.label, j.state])).toEqual([['Big Game.nsp', 'cancelled']]);
      expect(readdirSync(folder)).toEqual(['Big Game.nsp']);
      expect(await path.inputValue()).toBe(pack);
    } finally {
      backend.onEvent = forward;
      // A failed test leaves no split writing gigabytes until the back end stops.
      const answer = await backend.call('jobs', {});
      const jobs = 'ok' in answer ? (answer.ok as Job[]) : [];
      for (const j of jobs.filter((j) => j.state === 'running')) await backend.call('job_cancel', { id: j.id });
      await backend.call('config_set', { patch: { split_bytes: 1024 } });
    }
  });
});
