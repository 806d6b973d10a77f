// The library, files, convert and downloads pages against the real back end: the application's
// own dispatcher (quorvex_dispatch_stdio, path in QUORVEX_DISPATCH) over temporary home and data
// folders, reached through the forwarding bridge. Runs from ctest, which builds the helper.

import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { type ForwardAnswer, type ForwardedPage, openForwardedPage, useBrowser } from './harness';

const HELPER = process.env.QUORVEX_DISPATCH;

/** The dispatcher as a child process: one request a line in, one answer or event a line out. */
class Dispatcher {
  private next = 1;
  private readonly waiting = new Map<number, (a: ForwardAnswer) => void>();
  onEvent: (name: string, payload: unknown) => void = () => {};
  readonly calls: [string, unknown][] = [];

  constructor(private readonly child: ChildProcessWithoutNullStreams) {
    createInterface({ input: child.stdout }).on('line', (line) => {
      const m = JSON.parse(line) as { id?: number; ok?: unknown; error?: string; event?: string; payload?: unknown };
      if (m.event !== undefined) return this.onEvent(m.event, m.payload);
      this.waiting.get(m.id!)?.(m.error !== undefined ? { error: m.error } : { ok: m.ok });
      this.waiting.delete(m.id!);
    });
  }

  call(cmd: string, args: Record<string, unknown>): Promise<ForwardAnswer> {
    const id = this.next++;
    this.calls.push([cmd, args]);
    return new Promise((resolve) => {
      this.waiting.set(id, resolve);
      this.child.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
    });
  }

  stop(): Promise<void> {
    return new Promise((resolve) => {
      this.child.once('exit', () => resolve());
      this.child.stdin.end();
    });
  }
}

const env = useBrowser();
let work: string;
let downloads: string;
let backend: Dispatcher;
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
  backend = new Dispatcher(
    spawn(HELPER, [], {
      env: { PATH: process.env.PATH ?? '/usr/bin:/bin', HOME: join(work, 'home'), XDG_DATA_HOME: join(work, 'data'), TMPDIR: tmpdir() },
    }),
  );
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
    // A small split ends at once: on a loaded machine its end can reach the page before the answer
    // to the split does, so either notice can be the last one.
    await expect
      .poll(() => page.locator('.notice__text').innerText())
      .toMatch(/^(Small Game\.nsp: done|splitting for FAT32)$/);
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
