// The built page with the query `mock`: the mock module is loaded before the first command,
// answers the frame from its canned state, and runs fake jobs that the frame shows.

import { describe, expect, it } from 'vitest';
import { openMockPage, useBrowser } from './harness';

const env = useBrowser();

describe('mock back end in the browser', () => {
  it('draws the frame from the canned state', async () => {
    const first = env.server.requests.length;
    const { page, context, calls } = await openMockPage(env.browser, env.server);
    try {
      const assets = env.server.requests.slice(first).filter((p) => p.startsWith('/assets/'));
      expect(assets.some((p) => /^\/assets\/mock-[\w-]{8}\.js$/.test(p))).toBe(true);
      expect((await calls())[0]).toEqual(['snapshot', {}]);
      expect(await page.locator('.topbar .chip').allInnerTexts()).toEqual(['MTP', 'USB idle', 'FTP']);
      expect(await page.locator('.job__label').allInnerTexts()).toEqual(['Starfall Drift.nsp', 'homebrew ftpd']);
      expect(await page.locator('.statusbar__item').allInnerTexts()).toEqual([
        'USB connected',
        'sys-con ready',
        'MCP :3939',
        'quorvex-switch v0.1.1',
      ]);
    } finally {
      await context.close();
    }
  });

  it('lists a fake install at once and announces its end 1.2 s later', async () => {
    const { page, context, calls } = await openMockPage(env.browser, env.server);
    try {
      const id = await page.evaluate(() => window.__QUORVEX_BRIDGE__!.invoke('install_path', { path: '/a/b/game.nsp', via: null }));
      expect(id).toBe(3);
      await expect.poll(() => page.locator('.job__label').first().innerText()).toBe('game.nsp');
      expect(await page.locator('[data-job="3"] button').innerText()).toBe('Cancel');
      await expect.poll(() => page.locator('.notice__text').innerText(), { timeout: 5000 }).toBe('game.nsp: done');
      expect(await page.locator('[data-job="3"] .chip').innerText()).toBe('done');
      expect(await calls()).toContainEqual(['install_path', { path: '/a/b/game.nsp', via: null }]);

      await expect(page.evaluate(() => window.__QUORVEX_BRIDGE__!.invoke('flash_firmware', {}))).rejects.toThrow(
        'mock: unknown command flash_firmware',
      );
    } finally {
      await context.close();
    }
  });
});
