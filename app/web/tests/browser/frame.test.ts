// The built page in headless chromium, driven through a test bridge: start-up screen, frame,
// chips, rail and section keys, device and queue cards, job events and notices.

import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import type { AppSnapshot, Job } from '../../src/types';
import { job, snapshot, status } from '../fixtures';
import { type Call, openPage, useBrowser } from './harness';

const SHOTS = fileURLToPath(new URL('../../test-results', import.meta.url));
const GiB = 1024 ** 3;

const env = useBrowser();

function consoleSnapshot(jobs: Job[] = []): AppSnapshot {
  const snap = snapshot({
    hosts: [{ id: 'h1', name: 'Living room', addr: '127.0.0.2', ftp_port: 5000, ftp_user: 'anonymous' }],
    active: 'h1',
    status: status({
      mtp_ok: true,
      mtp_product: 'Nintendo Switch',
      mtp_serial: 'XAW10012345678',
      ftp_ok: true,
      ftp_ms: 9,
      syscon_ok: true,
      storages: [
        { id: 1, description: 'NAND USER', kind: 'nand_user', free_bytes: 20 * GiB, total_bytes: 26 * GiB, writable: true },
        { id: 2, description: 'SD Card', kind: 'sd', free_bytes: 187 * GiB, total_bytes: 238 * GiB, writable: true },
      ],
    }),
    jobs,
  });
  snap.config.syscon_addr = '127.0.0.2';
  return snap;
}

const texts = (page: Page, selector: string) => page.locator(selector).allInnerTexts();
const callNames = (calls: Call[]) => calls.map(([name]) => name);

async function waitForListeners(page: Page): Promise<void> {
  await page.waitForFunction(() => (window as unknown as { __test: { listeners: Map<number, unknown> } }).__test.listeners.size === 2);
}

/** Names of the endless animations running now, each marked when it would repaint on every frame:
 * smooth timing between keyframes, or a blur filter on what it moves (a software painter redraws
 * the whole blurred area at each step). */
function endlessAnimations(page: Page): Promise<string[]> {
  return page.evaluate(() =>
    document
      .getAnimations()
      .filter((a) => a.effect?.getTiming().iterations === Infinity)
      .map((a) => {
        const effect = a.effect as KeyframeEffect;
        const frames = effect.getKeyframes();
        const stepped =
          effect.getTiming().easing === 'linear' && frames.slice(0, -1).every((f) => f.easing.startsWith('steps('));
        const blurred = getComputedStyle(effect.target!, effect.pseudoElement).filter.includes('blur(');
        const name = (a as CSSAnimation).animationName;
        return stepped && !blurred ? name : `${name} (every frame)`;
      })
      .sort(),
  );
}

describe('page frame', () => {
  it('shows the start-up screen until the first snapshot; early events only leave a notice', async () => {
    const running = job({ id: 1, label: 'big.nsp', total_bytes: 100 });
    const { page, context, calls, emit } = await openPage(env.browser, env.server, {
      answers: { snapshot: consoleSnapshot([running]) },
      holdSnapshot: true,
    });
    try {
      await expect.poll(() => page.locator('.startup__text').innerText()).toBe('Connecting to Quorvex Switch...');
      const logo = page.locator('.startup__logo');
      await expect.poll(() => logo.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth)).toBe(512);
      // Sized by layout; the pulse only scales what is drawn.
      expect(await logo.evaluate((img: HTMLImageElement) => [img.offsetWidth, img.offsetHeight])).toEqual([84, 84]);

      await waitForListeners(page);
      expect(await calls()).toEqual([
        ['snapshot', {}],
        ['plugin:event|listen', { event: 'job://progress', handler: expect.any(Number), target: { kind: 'Any' } }],
        ['plugin:event|listen', { event: 'job://job', handler: expect.any(Number), target: { kind: 'Any' } }],
      ]);

      await emit('job://progress', { done: 50, id: 1, total: 100 });
      await emit('job://job', job({ id: 5, label: 'early.nsp', state: 'done' }));
      expect(await page.locator('.notice__card').count()).toBe(0);

      await page.evaluate(() => (window as unknown as { __test: { releaseSnapshots(): void } }).__test.releaseSnapshots());
      await page.locator('.app').waitFor();
      expect(await page.locator('.notice__text').innerText()).toBe('early.nsp: done');
      // Neither event reached the job list: it is the snapshot's.
      expect(await texts(page, '.job__label')).toEqual(['big.nsp']);
      expect(await page.locator('.job .bar__fill').evaluate((el) => el.style.width)).toBe('0%');
    } finally {
      await context.close();
    }
  });

  it('keeps the start-up screen when the snapshot fails', async () => {
    const { page, context, consoleLines, calls } = await openPage(env.browser, env.server, {
      failures: { snapshot: 'io: no such file' },
    });
    try {
      await waitForListeners(page);
      await expect.poll(() => consoleLines.some((l) => l.includes('snapshot failed') && l.includes('io: no such file'))).toBe(true);
      expect(await page.locator('.startup').count()).toBe(1);
      expect(await page.locator('.app').count()).toBe(0);
      expect(callNames(await calls()).filter((n) => n === 'snapshot')).toHaveLength(1);
    } finally {
      await context.close();
    }
  });

  it('draws the frame: top bar, chips, rail, device and queue cards, status bar', async () => {
    const jobs = [
      job({ id: 11, label: 'Running install of a package with a very long file name.nsp', total_bytes: 0 }),
      job({ id: 10, label: 'ftpd.nro', kind: 'homebrew', state: 'done', message: 'sent to /switch over MTP' }),
      job({ id: 9, label: 'split.xci', kind: 'split', state: 'failed', message: 'io: No space left on device' }),
      job({ id: 8, label: 'upload.nro', kind: 'upload', state: 'cancelled', message: 'job 8 was cancelled' }),
      ...[7, 6, 5, 4, 3, 2, 1].map((id) => job({ id, label: `game ${id}.nsp`, state: 'done', message: 'installed' })),
    ];
    const { page, context, blockedHosts } = await openPage(env.browser, env.server, {
      answers: { snapshot: consoleSnapshot(jobs) },
    });
    try {
      await page.locator('.app').waitFor();
      expect(await page.title()).toBe('Quorvex Switch');
      const root = await page.evaluate(() => {
        const s = getComputedStyle(document.body);
        return { bg: s.backgroundColor, size: getComputedStyle(document.documentElement).fontSize };
      });
      expect(root).toEqual({ bg: 'rgb(4, 6, 12)', size: '14px' });

      // Top bar
      expect(await page.locator('.brand__name').innerText()).toBe('Quorvex Switch');
      const brandLogo = page.locator('.brand__logo');
      await expect.poll(() => brandLogo.evaluate((img: HTMLImageElement) => img.naturalWidth)).toBe(512);
      expect(await brandLogo.boundingBox()).toMatchObject({ width: 28, height: 28 });
      expect(await page.locator('.topbar__section').innerText()).toBe('Console');
      expect(await texts(page, '.topbar .chip')).toEqual(['MTP', 'USB idle', 'FTP']);
      expect(await page.locator('.topbar .chip').evaluateAll((els) => els.map((e) => e.className))).toEqual([
        'chip chip--good chip--live',
        'chip chip--neutral',
        'chip chip--good',
      ]);
      expect((await page.locator('.topbar').boundingBox())?.height).toBe(62);

      // Rail
      const rail = page.getByRole('navigation', { name: 'Sections' });
      expect(await rail.locator('button').allInnerTexts()).toEqual([
        'Console', 'Devices', 'Library', 'Controller', 'Game Index', 'Downloads', 'Files', 'Convert', 'Homebrew', 'Settings',
      ]);
      expect(await rail.locator('button').nth(4).getAttribute('title')).toBe('Game Index (Alt+5)');
      expect(await rail.locator('[aria-current="page"]').innerText()).toBe('Console');
      expect((await rail.boundingBox())?.width).toBe(236);
      expect(await rail.locator('svg').first().getAttribute('stroke-width')).toBe('1.8');

      // Workspace: the Console page's hero names the console
      expect(await page.locator('.workspace h1').innerText()).toBe('Nintendo Switch');

      // Device card
      const inspector = page.getByRole('complementary', { name: 'Device and queue' });
      const rows = await inspector.locator('.device__row').evaluateAll((els) =>
        els.map((e) => [e.querySelector('dt')?.textContent, e.querySelector('dd')?.textContent]),
      );
      expect(rows).toEqual([
        ['transport', 'MTP over USB'],
        ['console', 'Nintendo Switch'],
        ['serial', 'XAW10012345678'],
        ['sys-con', '127.0.0.2:56789'],
        ['sd free', '187.0 GB'],
      ]);
      expect(await inspector.boundingBox()).toMatchObject({ x: 1280 - 14 - 300, y: 78, width: 300 });

      // Queue card: the first eight jobs in list order
      expect(await inspector.getByRole('button', { name: 'Clear' }).count()).toBe(1);
      expect(await texts(page, '.job__label')).toEqual([
        jobs[0].label, 'ftpd.nro', 'split.xci', 'upload.nro', 'game 7.nsp', 'game 6.nsp', 'game 5.nsp', 'game 4.nsp',
      ]);
      expect(await page.locator('.job__label').first().getAttribute('title')).toBe(jobs[0].label);
      expect(await page.locator('[data-job="11"] .bar__fill').evaluate((el) => el.style.width)).toBe('12%');
      expect(await page.locator('[data-job="11"] button').getAttribute('title')).toBe('Cancel job');
      const chips = await page.locator('.job .chip').evaluateAll((els) => els.slice(0, 3).map((e) => [e.textContent, e.className]));
      expect(chips).toEqual([
        ['done', 'chip chip--good'],
        ['failed', 'chip chip--bad'],
        ['cancelled', 'chip chip--warn'],
      ]);
      expect(await page.locator('[data-job="9"] .job__msg').innerText()).toBe('io: No space left on device');

      // Status bar
      expect(await texts(page, '.statusbar__item')).toEqual([
        'USB connected',
        'sys-con ready',
        'MCP :3939',
        'quorvex-switch v0.1.1',
      ]);

      expect(await page.locator('.skip').getAttribute('href')).toBe('#workspace');

      // Only the four files of the page set were asked for; the web fonts never left the machine.
      const assets = env.server.requests.filter((p) => p !== '/index.html');
      expect(assets.every((p) => /^\/assets\/(index-[\w-]{8}\.(js|css)|logo-[\w-]{8}\.png)$/.test(p))).toBe(true);
      expect(new Set(assets).size).toBe(3);
      expect([...blockedHosts].every((h) => h.startsWith('fonts.'))).toBe(true);

      // The picture is taken once the entrance animations have ended.
      await page.waitForFunction(() =>
        document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getTiming().iterations === Infinity),
      );
      mkdirSync(SHOTS, { recursive: true });
      await page.screenshot({ path: `${SHOTS}/frame.png` });
    } finally {
      await context.close();
    }
  });

  it('keeps the job list live from progress and job events', async () => {
    const { page, context, calls, emit } = await openPage(env.browser, env.server, {
      answers: { snapshot: consoleSnapshot([job({ id: 7, label: 'game.nsp' }), job({ id: 3, label: 'old.nsp', state: 'done' })]) },
    });
    try {
      await page.locator('.app').waitFor();
      await waitForListeners(page);
      const width = () => page.locator('[data-job="7"] .bar__fill').evaluate((el) => el.style.width);
      expect(await width()).toBe('12%');

      await emit('job://progress', { done: 25, id: 7, total: 100 });
      await expect.poll(width).toBe('25%');
      await emit('job://progress', { done: 1, id: 0, total: 2 });
      await emit('job://progress', { done: 2, id: 7, total: 3 });
      await expect.poll(width).toBe('67%');
      expect(await texts(page, '.job__label')).toEqual(['game.nsp', 'old.nsp']);

      // A "job://job" keeps the current page: it reads its data again but is not started afresh.
      await page.locator('.workspace .page').evaluate((el) => el.setAttribute('data-old', ''));
      await emit('job://job', job({ id: 7, label: 'game.nsp', state: 'done', message: '' }));
      await expect.poll(() => page.locator('.notice__text').innerText()).toBe('game.nsp: done');
      expect(await page.locator('.notice .chip').innerText()).toBe('Switch');
      expect(await page.locator('.notice').getAttribute('role')).toBe('status');
      expect(await page.locator('[data-job="7"] .chip').innerText()).toBe('done');
      expect(await page.locator('.workspace .page[data-old]').count()).toBe(1);

      await emit('job://job', job({ id: 12, label: 'new.xci', state: 'failed', message: 'io: broken pipe' }));
      await expect.poll(() => page.locator('.notice__text').innerText()).toBe('new.xci failed: io: broken pipe');
      expect(await texts(page, '.job__label')).toEqual(['new.xci', 'game.nsp', 'old.nsp']);

      await emit('job://job', job({ id: 13, label: 'stopped.nsp', state: 'cancelled', message: 'job 13 was cancelled' }));
      await expect.poll(() => texts(page, '.job__label')).toEqual(['stopped.nsp', 'new.xci', 'game.nsp', 'old.nsp']);
      expect(await page.locator('.notice__text').innerText()).toBe('new.xci failed: io: broken pipe');

      // Events never load the snapshot again.
      expect(callNames(await calls()).filter((n) => n === 'snapshot')).toHaveLength(1);
    } finally {
      await context.close();
    }
  });

  it('reads the job list when a job starts and at the first progress of an unlisted job, keeping the page', async () => {
    const old = job({ id: 3, label: 'old.nsp', state: 'done' });
    const big = (done: number) => job({ id: 21, kind: 'split', label: 'big.nsp', done_bytes: done, total_bytes: 100 });
    const { page, context, calls, emit } = await openPage(env.browser, env.server, {
      answers: { snapshot: consoleSnapshot([old]), convert_split: 21, jobs: [big(5), old] },
    });
    type TestWindow = { __test: { setAnswer(c: string, v: unknown): void } };
    const setJobs = (jobs: Job[]) =>
      page.evaluate((j) => (window as unknown as TestWindow).__test.setAnswer('jobs', j), jobs);
    const jobCalls = async () => (await calls()).filter(([c]) => c === 'jobs' || c === 'snapshot');
    const width = (id: number) => page.locator(`[data-job="${id}"] .bar__fill`).evaluate((el) => el.style.width);
    try {
      await page.locator('.app').waitFor();
      await waitForListeners(page);
      await page.keyboard.press('Alt+8');
      const path = page.getByLabel('File or base path');
      await path.fill('/home/demo/big.nsp');
      await page.locator('.workspace .page').evaluate((el) => el.setAttribute('data-old', ''));
      await page.locator('.workspace').getByRole('button', { name: 'Split for FAT32' }).click();

      await expect.poll(() => texts(page, '.job__label')).toEqual(['big.nsp', 'old.nsp']);
      const cancel = page.locator('[data-job="21"] button');
      expect([await cancel.innerText(), await cancel.getAttribute('title')]).toEqual(['Cancel', 'Cancel job']);
      expect(await width(21)).toBe('5%');
      expect(await jobCalls()).toEqual([['snapshot', {}], ['jobs', {}]]);
      // The page is not started afresh: the typed path stays.
      expect(await page.locator('.workspace .page[data-old]').count()).toBe(1);
      expect(await path.inputValue()).toBe('/home/demo/big.nsp');

      // A listed job's progress, and tool work's, ask nothing.
      await emit('job://progress', { done: 40, id: 21, total: 100 });
      await expect.poll(() => width(21)).toBe('40%');
      await emit('job://progress', { done: 1, id: 0, total: 2 });

      // A job started elsewhere (the assistant, another window) is asked for once.
      await setJobs([job({ id: 30, label: 'other.xci', done_bytes: 1, total_bytes: 4 }), big(40), old]);
      await emit('job://progress', { done: 1, id: 30, total: 4 });
      await emit('job://progress', { done: 2, id: 30, total: 4 });
      await expect.poll(() => texts(page, '.job__label')).toEqual(['other.xci', 'big.nsp', 'old.nsp']);
      await emit('job://progress', { done: 3, id: 30, total: 4 });
      await expect.poll(() => width(30)).toBe('75%');
      expect(await jobCalls()).toEqual([['snapshot', {}], ['jobs', {}], ['jobs', {}]]);

      // A list read before a job's end does not bring its Cancel back.
      await emit('job://job', job({ id: 21, label: 'big.nsp', state: 'cancelled', message: 'job 21 was cancelled' }));
      await setJobs([job({ id: 31, label: 'late.nsp' }), big(50), old]);
      await emit('job://progress', { done: 0, id: 31, total: 1 });
      await expect.poll(() => texts(page, '.job__label')).toEqual(['late.nsp', 'big.nsp', 'old.nsp']);
      expect(await page.locator('[data-job="21"] .chip').innerText()).toBe('cancelled');
      expect(await page.locator('.workspace .page[data-old]').count()).toBe(1);
    } finally {
      await context.close();
    }
  });

  it('removes a notice 4.6 s after it was shown', async () => {
    const { page, context, emit } = await openPage(
      env.browser,
      env.server,
      { answers: { snapshot: consoleSnapshot() } },
      { installClock: true },
    );
    try {
      await page.locator('.app').waitFor();
      await waitForListeners(page);
      // From here on, page time moves only when the test says so.
      await page.clock.pauseAt(Date.now() + 1000);
      await emit('job://job', job({ id: 1, label: 'a.nsp', state: 'done', message: 'ok' }));
      await page.locator('.notice__card').waitFor();
      await page.clock.runFor(4599);
      expect(await page.locator('.notice__text').innerText()).toBe('a.nsp: ok');
      await page.clock.runFor(1);
      await page.locator('.notice__card').waitFor({ state: 'detached' });
    } finally {
      await context.close();
    }
  });

  it('Cancel and Clear call their command, then load the snapshot; a failed one does not', async () => {
    const { page, context, calls } = await openPage(env.browser, env.server, {
      answers: { snapshot: consoleSnapshot([job({ id: 7, label: 'game.nsp' })]), job_cancel: true },
      failures: { jobs_clear: 'job slot lock' },
    });
    try {
      await page.locator('.app').waitFor();
      await waitForListeners(page);
      await page.getByRole('button', { name: 'Cancel' }).click();
      await expect.poll(async () => (await calls()).slice(3)).toEqual([
        ['job_cancel', { id: 7 }],
        ['snapshot', {}],
      ]);

      // A failed Clear shows nothing and loads nothing: the next call is the next Cancel's.
      await page.getByRole('button', { name: 'Clear' }).click();
      await page.getByRole('button', { name: 'Cancel' }).click();
      await expect.poll(async () => callNames(await calls()).slice(5)).toEqual(['jobs_clear', 'job_cancel', 'snapshot']);
      expect(await page.locator('.notice__card').count()).toBe(0);
    } finally {
      await context.close();
    }
  });

  it('shows an empty queue with its hint and no Clear button', async () => {
    const { page, context } = await openPage(env.browser, env.server, { answers: { snapshot: consoleSnapshot() } });
    try {
      await page.locator('.app').waitFor();
      const queue = page.locator('.queue');
      expect(await queue.locator('.queue__empty').innerText()).toBe(
        'No jobs yet. Installs, uploads and conversions show up here.',
      );
      expect(await queue.getByRole('button').count()).toBe(0);
    } finally {
      await context.close();
    }
  });

  it('leaves room above the top bar for the window buttons under macOS', async () => {
    const { page, context } = await openPage(
      env.browser,
      env.server,
      { answers: { snapshot: consoleSnapshot() } },
      { userAgent: 'Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko)' },
    );
    try {
      await page.locator('.app').waitFor();
      expect(await page.evaluate(() => document.documentElement.dataset.os)).toBe('mac');
      const bar = page.locator('.topbar');
      expect((await bar.boundingBox())?.height).toBe(84);
      expect(await bar.evaluate((el) => getComputedStyle(el).paddingTop)).toBe('22px');
    } finally {
      await context.close();
    }
  });

  it('switches sections with Alt+number and the rail', async () => {
    const { page, context } = await openPage(env.browser, env.server, { answers: { snapshot: consoleSnapshot() } });
    try {
      await page.locator('.app').waitFor();
      const current = async () => [
        await page.locator('.topbar__section').innerText(),
        await page.locator('.workspace h1').innerText(),
        await page.locator('.rail [aria-current="page"]').innerText(),
      ];
      // The Library page's heading names its source.
      await page.keyboard.press('Alt+3');
      expect(await current()).toEqual(['Library', 'Installed library', 'Library']);
      for (const key of ['Alt+0', 'Alt+KeyA', 'Control+Alt+2', 'Meta+Alt+2', '4']) {
        await page.keyboard.press(key);
        expect(await current()).toEqual(['Library', 'Installed library', 'Library']);
      }
      await page.keyboard.press('Alt+9');
      expect(await current()).toEqual(['Homebrew', 'Homebrew', 'Homebrew']);
      await page.getByRole('button', { name: 'Settings' }).click();
      expect(await current()).toEqual(['Settings', 'Settings', 'Settings']);
    } finally {
      await context.close();
    }
  });

  it('fits narrow windows: icon rail, no inspector', async () => {
    const { page, context } = await openPage(
      env.browser,
      env.server,
      { answers: { snapshot: consoleSnapshot() } },
      { viewport: { width: 1000, height: 680 } },
    );
    try {
      await page.locator('.app').waitFor();
      expect((await page.locator('.rail').boundingBox())?.width).toBe(64);
      expect(await page.locator('.rail__label').first().isVisible()).toBe(false);
      expect(await page.locator('.inspector').isVisible()).toBe(false);
      expect(await page.locator('.workspace').evaluate((el) => getComputedStyle(el).marginRight)).toBe('0px');
    } finally {
      await context.close();
    }
  });

  it('stills the motion when reduced motion is asked for', async () => {
    const { page, context } = await openPage(
      env.browser,
      env.server,
      { answers: { snapshot: consoleSnapshot([job({ id: 1 })]) } },
      { reducedMotion: 'reduce' },
    );
    try {
      await page.locator('.app').waitFor();
      const motion = await page.evaluate(() => {
        const style = (sel: string, pseudo?: string) => getComputedStyle(document.querySelector(sel)!, pseudo);
        return {
          rail: parseFloat(style('.rail__slot').animationDuration),
          sheen: style('.bar__fill', '::after').animationIterationCount,
          live: style('.chip--live .chip__dot').animationIterationCount,
        };
      });
      expect(motion.rail).toBeLessThan(0.01);
      expect(motion.sheen).toBe('1');
      expect(motion.live).toBe('1');
    } finally {
      await context.close();
    }
  });

  it('pauses its endless decorations while the window is unfocused or hidden', async () => {
    const { page, context } = await openPage(
      env.browser,
      env.server,
      { answers: { snapshot: consoleSnapshot([job({ id: 1, label: 'big.nsp', total_bytes: 100 })]) } },
      { reducedMotion: 'no-preference' },
    );
    try {
      await page.locator('.bar--live').waitFor();
      const states = () =>
        page.evaluate(() =>
          [
            ...new Set(
              document
                .getAnimations()
                .filter((a) => a.effect?.getTiming().iterations === Infinity)
                .map((a) => a.playState),
            ),
          ].join(),
        );
      const setVisibility = (state: string) =>
        page.evaluate((s) => {
          Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => s });
          document.dispatchEvent(new Event('visibilitychange'));
        }, state);
      expect(await states()).toBe('running');

      await page.evaluate(() => window.dispatchEvent(new Event('blur')));
      expect(await states()).toBe('paused');
      await page.evaluate(() => window.dispatchEvent(new Event('focus')));
      expect(await states()).toBe('running');

      await setVisibility('hidden');
      expect(await states()).toBe('paused');
      // Focus while still hidden moves nothing; showing the page again does.
      await page.evaluate(() => window.dispatchEvent(new Event('focus')));
      expect(await states()).toBe('paused');
      await setVisibility('visible');
      expect(await states()).toBe('running');
    } finally {
      await context.close();
    }
  });

  it('paints the backdrop once into an image, its grid fading from the middle towards the corners', async () => {
    const { page, context } = await openPage(env.browser, env.server, { answers: { snapshot: consoleSnapshot() } });
    try {
      await page.locator('.app').waitFor();
      await page.waitForFunction(() => getComputedStyle(document.querySelector('.backdrop')!).backgroundImage.startsWith('url('));
      const seen = await page.evaluate(async () => {
        const backdrop = document.querySelector<HTMLElement>('.backdrop')!;
        const image = new Image();
        image.src = /url\("?([^")]+)"?\)/.exec(getComputedStyle(backdrop).backgroundImage)![1];
        await image.decode();
        const canvas = document.createElement('canvas');
        canvas.width = image.width;
        canvas.height = image.height;
        const ctx = canvas.getContext('2d')!;
        ctx.drawImage(image, 0, 0);
        const green = (x: number, y: number) => ctx.getImageData(x, y, 1, 1).data[1];
        // A line's lift over the mean of its two neighbours; lines every 56 px from the top left,
        // and 56 * 11 = 616 is near the middle of 1280 x 840.
        const lift = (x: number, y: number) => green(x, y) - (green(x - 1, y) + green(x + 1, y)) / 2;
        return {
          size: [image.width, image.height],
          middle: lift(616, 350),
          between: lift(641, 350),
          corner: lift(1232, 840 - 3),
          children: backdrop.childElementCount,
        };
      });
      expect(seen.size).toEqual([1280, 840]);
      expect(seen.middle).toBeGreaterThanOrEqual(3);
      expect(Math.abs(seen.between)).toBeLessThanOrEqual(1);
      expect(Math.abs(seen.corner)).toBeLessThanOrEqual(1);
      // Nothing else under the frame to repaint.
      expect(seen.children).toBe(0);
    } finally {
      await context.close();
    }
  });

  it('steps its endless animations instead of repainting on every frame', async () => {
    const { page, context } = await openPage(
      env.browser,
      env.server,
      { answers: { snapshot: consoleSnapshot([job({ id: 1, label: 'big.nsp', total_bytes: 100 })]) }, holdSnapshot: true },
      { reducedMotion: 'no-preference' },
    );
    try {
      await page.locator('.startup__logo').waitFor();
      expect(await endlessAnimations(page)).toEqual(['pulse']);

      await page.evaluate(() => (window as unknown as { __test: { releaseSnapshots(): void } }).__test.releaseSnapshots());
      await page.locator('.bar--live').waitFor();
      // The live MTP chips of the top bar and of the Console page breathe.
      expect(await endlessAnimations(page)).toEqual(['breathe', 'breathe', 'sheen']);
    } finally {
      await context.close();
    }
  });
});
