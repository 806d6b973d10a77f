// The library, files and game index pages through the test bridge, where the tests choose every
// reply and when it arrives: late replies, the overwrite question, covers, and 2,000 titles.

import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import type { LibraryEntry } from '../../src/types';
import { status } from '../fixtures';
import { consoleSnap, DOWNLOADS, file, INSTALLED, LOCAL, title } from './pages-fixture';
import { type BridgeSetup, type OpenOptions, openPage, settled, useBrowser } from './harness';
import { notice, texts } from './pages-setup';

const ROOT = '/home/u/Downloads/quorvex-switch';

const started = useBrowser();

// A job's start makes the frame read the job list: an empty one unless the test gives one.
async function openSection(setup: BridgeSetup, label: string, options: OpenOptions = {}) {
  const answers = { jobs: [], ...setup.answers };
  const opened = await openPage(started.browser, started.server, { ...setup, answers }, options);
  await opened.page.locator('.app').waitFor();
  await opened.page.locator(`.rail__item[title^="${label} "]`).click();
  return opened;
}

type Held = { cmd: string; args: Record<string, unknown> };
type DeferWindow = { __held: Held[]; __settle(i: number, value: unknown): void };

/** From now on calls of cmd wait until the test settles them, one by one, in any order. */
function deferCommand(page: Page, cmd: string): Promise<void> {
  return page.evaluate((name) => {
    const w = window as unknown as DeferWindow & { __QUORVEX_BRIDGE__: { invoke(c: string, a?: unknown): Promise<unknown> } };
    const bridge = w.__QUORVEX_BRIDGE__;
    const invoke = bridge.invoke.bind(bridge);
    const resolvers: ((v: unknown) => void)[] = [];
    w.__held = [];
    w.__settle = (i, value) => resolvers[i](value);
    bridge.invoke = (c: string, a?: unknown) => {
      if (c !== name) return invoke(c, a);
      w.__held.push({ cmd: c, args: a as Record<string, unknown> });
      void invoke(c, a);
      return new Promise((resolve) => resolvers.push(resolve));
    };
  }, cmd);
}

const heldCalls = (page: Page) => page.evaluate(() => (window as unknown as DeferWindow).__held);
const settle = (page: Page, i: number, value: unknown) =>
  page.evaluate(([n, v]) => (window as unknown as DeferWindow).__settle(n as number, v), [i, value] as const);

describe('late replies', () => {
  it('the library ignores the reply to a source it has left', async () => {
    const { page, context } = await openPage(started.browser, started.server, { answers: { snapshot: consoleSnap() } });
    try {
      await page.locator('.app').waitFor();
      await deferCommand(page, 'library');
      await page.locator('.rail__item[title^="Library "]').click();
      await expect.poll(() => page.locator('.empty__title').innerText()).toBe('Loading...');
      await page.getByRole('tab', { name: 'Local' }).click();
      await expect.poll(() => heldCalls(page)).toEqual([
        { cmd: 'library', args: { source: 'installed' } },
        { cmd: 'library', args: { source: 'local' } },
      ]);
      await settle(page, 1, LOCAL);
      await expect.poll(() => texts(page, '.lib-tile__name')).toEqual(['Celeste', 'Hades']);
      await settle(page, 0, INSTALLED);
      await settled(page);
      expect(await texts(page, '.lib-tile__name')).toEqual(['Celeste', 'Hades']);
      expect(await page.locator('.page__title').innerText()).toBe('Local packages');
    } finally {
      await context.close();
    }
  });

  it('each Files pane ignores a listing that a newer request overtook', async () => {
    const { page, context } = await openPage(started.browser, started.server, {
      answers: { snapshot: consoleSnap(), local_root: ROOT, fm_local: DOWNLOADS, list_storage: [] },
    });
    try {
      await page.locator('.app').waitFor();
      await deferCommand(page, 'list_storage');
      await page.locator('.rail__item[title^="Files "]').click();
      await page.getByLabel('Storage unit').selectOption('nand_user');
      await expect.poll(() => heldCalls(page)).toEqual([
        { cmd: 'list_storage', args: { storage: 'sd', path: '/' } },
        { cmd: 'list_storage', args: { storage: 'nand_user', path: '/' } },
      ]);
      await settle(page, 1, [file('/', 'Contents', true)]);
      await settle(page, 0, [file('/', 'switch', true)]);
      const remote = page.getByRole('region', { name: 'Console' });
      await expect.poll(() => remote.locator('.pg-row__name').allInnerTexts()).toEqual(['Contents']);
      await settled(page);
      expect(await remote.locator('.pg-row__name').allInnerTexts()).toEqual(['Contents']);
    } finally {
      await context.close();
    }
  });
});

describe('files page', () => {
  it('asks before a download replaces a local file of that name; a local folder of that name is no question', async () => {
    const { page, context, calls } = await openSection(
      {
        answers: {
          snapshot: consoleSnap(),
          local_root: ROOT,
          fm_local: DOWNLOADS,
          list_storage: [file('/', 'Celeste.nsp', false, 1024), file('/', 'parts', false, 2048)],
        },
      },
      'Files',
    );
    try {
      const remote = page.getByRole('region', { name: 'Console' });
      await remote.locator('.pg-row').first().waitFor();
      await page.getByRole('region', { name: 'This computer' }).locator('.pg-row').first().waitFor();
      const questions: string[] = [];
      let accept = false;
      page.on('dialog', (d) => {
        questions.push(d.message());
        void (accept ? d.accept() : d.dismiss());
      });
      const downloads = async () => (await calls()).filter(([c]) => c === 'download_remote');

      await remote.getByRole('button', { name: 'Celeste.nsp' }).click();
      expect(questions).toEqual([`Celeste.nsp already exists in ${ROOT}.\n\nOverwrite it?`]);
      expect(await downloads()).toEqual([]);

      accept = true;
      await remote.getByRole('button', { name: 'Celeste.nsp' }).click();
      await remote.getByRole('button', { name: 'parts' }).click();
      await expect.poll(downloads).toEqual([
        ['download_remote', { storage: 'sd', path: '/Celeste.nsp', localDir: ROOT }],
        ['download_remote', { storage: 'sd', path: '/parts', localDir: ROOT }],
      ]);
      expect(questions).toHaveLength(2);
      expect(await notice(page)).toBe('downloading parts');
    } finally {
      await context.close();
    }
  });

  it('without MTP the console pane asks nothing and says so; a failing local listing gives its notice', async () => {
    const { page, context, calls } = await openSection(
      { answers: { snapshot: consoleSnap({ status: status() }), local_root: ROOT }, failures: { fm_local: 'io: Permission denied' } },
      'Files',
    );
    try {
      await expect.poll(() => notice(page)).toBe('local: io: Permission denied');
      const remote = page.getByRole('region', { name: 'Console' });
      expect(await remote.locator('.empty__title').innerText()).toBe('No MTP responder');
      expect(await remote.locator('.empty__hint').innerText()).toBe("Start DBI's MTP responder over USB.");
      expect(await page.getByLabel('Storage unit').locator('option').allInnerTexts()).toEqual(['SD card']);
      expect(await page.getByRole('region', { name: 'This computer' }).locator('.fm-none').innerText()).toBe('Empty folder');
      expect((await calls()).map(([c]) => c)).not.toContain('list_storage');
    } finally {
      await context.close();
    }
  });
});

describe('library page', () => {
  it('opens on Local while MTP is down; Installed then shows the failure and "Nothing installed"', async () => {
    const { page, context, calls } = await openSection(
      { answers: { snapshot: consoleSnap({ status: status() }), library: LOCAL } },
      'Library',
    );
    try {
      await expect.poll(() => texts(page, '.lib-tile__name')).toEqual(['Celeste', 'Hades']);
      expect(await page.locator('.lib-tile', { hasText: 'Hades' }).locator('.lib-tile__id').innerText()).toBe('');
      await page.evaluate(() =>
        (window as unknown as { __test: { setFailure(c: string, t: string): void } }).__test.setFailure('library', 'MTP: no device'),
      );
      await page.getByRole('tab', { name: 'Installed' }).click();
      await expect.poll(() => notice(page)).toBe('library: MTP: no device');
      expect(await page.locator('.empty__title').innerText()).toBe('Nothing installed');
      expect(await page.locator('.empty__hint').innerText()).toBe('Start the MTP responder, or switch to Local.');
      expect((await calls()).filter(([c]) => c === 'library')).toEqual([
        ['library', { source: 'local' }],
        ['library', { source: 'installed' }],
      ]);
    } finally {
      await context.close();
    }
  });

  it('shows the monogram while a cover loads and when it fails, the image once it has loaded', async () => {
    let releaseCover: () => void = () => {};
    const covers: Server = createServer((req, res) => {
      if (req.url === '/switch/repo/COV/0100000000010000.JPG') {
        releaseCover = () => res.writeHead(200, { 'Content-Type': 'image/svg+xml' }).end(
          '<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"><rect width="4" height="4" fill="#f00"/></svg>',
        );
        return;
      }
      res.writeHead(404).end();
    });
    await new Promise<void>((resolve) => covers.listen(0, '127.0.0.1', resolve));
    const base = `http://127.0.0.1:${(covers.address() as AddressInfo).port}`;
    const entries: LibraryEntry[] = [
      title('Slow Cover', { cover: `${base}/switch/repo/COV/0100000000010000.JPG` }),
      title('Missing Cover', { cover: `${base}/switch/repo/COV/0100000000020000.JPG` }),
      title('', { cover: null, path: '/none.nsp' }),
    ];
    const { page, context } = await openSection({ answers: { snapshot: consoleSnap(), library: entries } }, 'Library');
    try {
      const cover = (name: string) => page.locator('.lib-tile', { hasText: name }).locator('.cover');
      await expect.poll(() => cover('Missing Cover').getAttribute('data-cover')).toBe('none');
      expect(await cover('Missing Cover').innerText()).toBe('MC');
      expect(await page.locator('.lib-tile[data-path="/none.nsp"] .cover').innerText()).toBe('SW');
      expect(await cover('Slow Cover').getAttribute('data-cover')).toBe('loading');
      expect(await cover('Slow Cover').innerText()).toBe('SC');
      releaseCover();
      await expect.poll(() => cover('Slow Cover').getAttribute('data-cover')).toBe('loaded');
      expect(await cover('Slow Cover').locator('.cover__mono').count()).toBe(0);
      await expect.poll(() => cover('Slow Cover').locator('img').evaluate((img) => getComputedStyle(img).opacity)).toBe('1');
    } finally {
      await context.close();
      covers.closeAllConnections();
      await new Promise<void>((resolve) => covers.close(() => resolve()));
    }
  });

  it('stays quick with 2,000 titles: filters and scrolls drawing only the tiles in view', async () => {
    const many = Array.from({ length: 2000 }, (_, i) =>
      title(`${['Star', 'Moss', 'Pixel', 'Tide'][i % 4]} Quest ${String(i).padStart(4, '0')}`, { path: `/t${i}.nsp` }),
    );
    const { page, context } = await openSection({ answers: { snapshot: consoleSnap(), library: many } }, 'Library', {
      viewport: { width: 1000, height: 680 },
    });
    try {
      await expect.poll(() => page.locator('.lib-count').innerText()).toBe('2000 titles');
      const drawn = () => page.locator('.lib-tile').count();
      expect(await drawn()).toBeLessThan(60);

      // Time from a key in the filter to the next frame drawn with the new count.
      const filterMs = await page.evaluate(async () => {
        const input = document.querySelector<HTMLInputElement>('.lib-filter')!;
        const times: number[] = [];
        for (const text of ['s', 'st', 'sta', 'star', 'star quest 1', '', 'moss']) {
          const start = performance.now();
          input.value = text;
          input.dispatchEvent(new Event('input', { bubbles: true }));
          await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
          times.push(performance.now() - start);
        }
        return times;
      });
      expect(await page.locator('.lib-count').innerText()).toBe('500 titles');

      // Scroll 120 px a frame for 150 frames, then jump to the end: the time between frames.
      const scrollMs = await page.evaluate(async () => {
        const input = document.querySelector<HTMLInputElement>('.lib-filter')!;
        input.value = '';
        input.dispatchEvent(new Event('input', { bubbles: true }));
        await new Promise((r) => requestAnimationFrame(r));
        const ws = document.querySelector('.workspace') as HTMLElement;
        const frame = () => new Promise<number>((r) => requestAnimationFrame(r));
        const intervals = async (n: number, step: () => void) => {
          const times: number[] = [];
          let last = await frame();
          for (let i = 0; i < n; i++) {
            step();
            const now = await frame();
            times.push(now - last);
            last = now;
          }
          return times;
        };
        // The peer: the same page's frames while nothing moves.
        const idle = await intervals(60, () => {});
        const scrolling = await intervals(150, () => void (ws.scrollTop += 120));
        ws.scrollTop = ws.scrollHeight;
        await frame();
        await frame();
        return { idle, scrolling };
      });
      expect(await page.locator('.lib-count').innerText()).toBe('2000 titles');
      expect(await texts(page, '.lib-tile__name').then((n) => n.at(-1))).toBe('Tide Quest 1999');
      expect(await drawn()).toBeLessThan(60);

      const worst = (xs: number[]) => Math.max(...xs).toFixed(1);
      const mean = (xs: number[]) => (xs.reduce((a, b) => a + b, 0) / xs.length).toFixed(1);
      console.log(
        `library of 2000 titles: filter keystroke to frame mean ${mean(filterMs)} ms, worst ${worst(filterMs)} ms; ` +
          `scrolling 120 px a frame: frame interval mean ${mean(scrollMs.scrolling)} ms, worst ${worst(scrollMs.scrolling)} ms, ` +
          `${(Number(mean(scrollMs.scrolling)) / Number(mean(scrollMs.idle))).toFixed(2)} times the idle page's ${mean(scrollMs.idle)} ms`,
      );
    } finally {
      await context.close();
    }
  });
});

describe('keyboard', () => {
  it('reaches the library controls with Tab and works them with Enter and Space', async () => {
    const { page, context, calls } = await openSection(
      { answers: { snapshot: consoleSnap(), library: INSTALLED, local_root: ROOT } },
      'Library',
    );
    try {
      await page.locator('.lib-tile').first().waitFor();
      await page.getByLabel('Filter by title').focus();
      await page.keyboard.type('mario');
      await page.keyboard.press('Tab');
      expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Rescan');
      await page.keyboard.press('Tab');
      expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Installed');
      await page.keyboard.press('Tab');
      await page.keyboard.press('Space');
      await expect.poll(() => page.locator('.page__title').innerText()).toBe('Local packages');
      await page.getByRole('tab', { name: 'Installed' }).click();
      await page.locator('.lib-tile').first().waitFor();
      await page.getByRole('tab', { name: 'Installed' }).focus();
      await page.keyboard.press('Tab');
      await page.keyboard.press('Tab');
      expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('Save');
      await page.keyboard.press('Enter');
      await expect.poll(async () => (await calls()).filter(([c]) => c === 'download_remote')).toEqual([
        ['download_remote', { storage: 'installed', path: '/Mario Kart 8 Deluxe.nsp', localDir: ROOT }],
      ]);
    } finally {
      await context.close();
    }
  });
});
