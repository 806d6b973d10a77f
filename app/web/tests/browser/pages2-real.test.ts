// The pages against the real back end: quorvex-page-bridge runs the application's own command
// dispatcher over temporary home and data folders, and the page in chromium reaches it through
// a bridge that forwards every command and delivers its job events.

import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium, serveDist, type DistServer } from './harness';

const BRIDGE =
  process.env.QUORVEX_PAGE_BRIDGE ?? fileURLToPath(new URL('../../../../build/app/shell/quorvex-page-bridge', import.meta.url));

type Reply = { ok: true; value: unknown } | { ok: false; error: string };

/** The back end as a child process: one request a line in, one reply or event a line out. */
class Backend {
  private next = 1;
  private readonly waiting = new Map<number, (r: Reply) => void>();
  onEvent: (name: string, payload: unknown) => void = () => {};
  readonly calls: [string, unknown][] = [];

  constructor(private readonly child: ChildProcessWithoutNullStreams) {
    createInterface({ input: child.stdout }).on('line', (line) => {
      const msg = JSON.parse(line) as { id?: number; event?: string; payload?: unknown } & Reply;
      if (msg.event !== undefined) this.onEvent(msg.event, msg.payload);
      else this.waiting.get(msg.id!)?.(msg);
    });
  }

  call(cmd: string, args: unknown): Promise<Reply> {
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

// Runs in the page before its script: the window's bridge, forwarding to the test process.
function installForwardingBridge(): void {
  const w = window as unknown as Record<string, unknown> & {
    __forward(cmd: string, args: unknown): Promise<Reply>;
  };
  const callbacks = new Map<number, (e: unknown) => void>();
  const listeners = new Map<number, { event: string; handler: number }>();
  let next = 1;
  w.__deliver = (event: string, payload: unknown) => {
    for (const [id, l] of listeners) if (l.event === event) callbacks.get(l.handler)?.({ event, id, payload });
  };
  w.__QUORVEX_BRIDGE__ = {
    async invoke(cmd: string, args: Record<string, unknown> = {}) {
      if (cmd === 'plugin:event|listen') {
        const id = next++;
        listeners.set(id, { event: args.event as string, handler: args.handler as number });
        return id;
      }
      if (cmd === 'plugin:event|unlisten') {
        listeners.delete(args.eventId as number);
        return null;
      }
      const reply = await w.__forward(cmd, args);
      if (!reply.ok) throw reply.error;
      return reply.value;
    },
    transformCallback(callback: (e: unknown) => void) {
      const id = next++;
      callbacks.set(id, callback);
      return id;
    },
  };
}

let browser: Browser;
let server: DistServer;
let work: string;
let downloads: string;
let backend: Backend;
let context: BrowserContext;
let page: Page;

beforeAll(async () => {
  if (!existsSync(BRIDGE)) throw new Error(`no ${BRIDGE}; build the target quorvex-page-bridge first`);
  work = mkdtempSync(join(tmpdir(), 'quorvex-pages-'));
  downloads = join(work, 'home', 'Downloads', 'quorvex-switch');
  mkdirSync(join(downloads, 'parts'), { recursive: true });
  writeFileSync(join(downloads, 'Small Game.nsp'), Buffer.from(Array.from({ length: 3000 }, (_, i) => i % 251)));
  writeFileSync(join(downloads, 'zeta.xci'), Buffer.alloc(1536, 2));
  for (const dir of ['data', 'config', 'cache']) mkdirSync(join(work, dir));
  // Parts of 1 KiB: the split of a 3,000-byte package gives three.
  mkdirSync(join(work, 'data', 'quorvex-switch'));
  writeFileSync(join(work, 'data', 'quorvex-switch', 'config.json'), JSON.stringify({ split_bytes: 1024 }));
  const env: NodeJS.ProcessEnv = {
    PATH: process.env.PATH,
    HOME: join(work, 'home'),
    XDG_DATA_HOME: join(work, 'data'),
    XDG_CONFIG_HOME: join(work, 'config'),
    XDG_CACHE_HOME: join(work, 'cache'),
  };
  backend = new Backend(spawn(BRIDGE, [], { env, stdio: ['pipe', 'pipe', 'pipe'] }));

  server = await serveDist();
  browser = await launchChromium();
  context = await browser.newContext({ viewport: { width: 1280, height: 840 }, reducedMotion: 'reduce' });
  await context.route('**/*', (route) =>
    new URL(route.request().url()).hostname === '127.0.0.1' ? route.continue() : route.abort('blockedbyclient'),
  );
  page = await context.newPage();
  await page.exposeFunction('__forward', (cmd: string, args: unknown) => backend.call(cmd, args));
  backend.onEvent = (name, payload) =>
    void page.evaluate(([n, p]) => (window as unknown as { __deliver(n: string, p: unknown): void }).__deliver(n, p), [name, payload] as const);
  await page.addInitScript(installForwardingBridge);
  await page.goto(`${server.origin}/index.html`);
  await page.locator('.app').waitFor({ timeout: 30_000 });
});

afterAll(async () => {
  await context?.close();
  await browser?.close();
  await server?.close();
  await backend?.stop();
  if (work) rmSync(work, { recursive: true, force: true });
});

const texts = (selector: string) => page.locator(selector).allInnerTexts();
const go = (label: string) => page.locator(`.rail__item[title^="${label} "]`).click();

describe('pages on the real back end', () => {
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
