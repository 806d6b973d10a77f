// The Controller and Settings pages against the mock back end: the pad's commands with their
// arguments and timing, the key map, and the settings form's patch; a job's end keeps the held
// buttons and the unsaved edits. The box about an unreadable config.json, which the mock never
// reports, against a stand-in back end of the test's own.

import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import type { Config, ConfigReset } from '../../src/types';
import { snapshot } from '../fixtures';
import { lastNotice, type MockPage, openForwardedPage, openMockPage, settled, useBrowser } from './harness';

const env = useBrowser();

const railButton = (page: Page, label: string) =>
  page.getByRole('navigation', { name: 'Sections' }).getByRole('button', { name: label });
const notice = lastNotice;

async function withMock(section: string, run: (m: MockPage) => Promise<void>): Promise<void> {
  const m = await openMockPage(env.browser, env.server);
  try {
    await railButton(m.page, section).click();
    await m.page.locator('.topbar__section', { hasText: section }).waitFor();
    await m.clearCalls();
    await run(m);
  } finally {
    await m.context.close();
  }
}

const ADDR = '192.168.1.42';
const PORT = 56789;
const pad = (buttons: string[], left = [0, 0], right = [0, 0]) => ['pad_set', { addr: ADDR, port: PORT, buttons, left, right }];
const padButton = (page: Page, name: string) => page.locator(`[data-button="${name}"]`);
const pressed = (page: Page) => page.locator('.padbtn.is-held').evaluateAll((els) => els.map((e) => (e as HTMLElement).dataset.button));

/** Presses the pointer down on a pad button and lets it go. */
async function pointerOn(page: Page, name: string): Promise<void> {
  const box = (await padButton(page, name).boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.up();
}

describe('Controller page', () => {
  it('draws the pad for the configured sys-con address', () =>
    withMock('Controller', async ({ page }) => {
      expect(await page.locator('.workspace h1').innerText()).toBe('Virtual controller');
      expect(await page.locator('.controller__target .chip').innerText()).toBe(`${ADDR}:${PORT}`);
      expect(await page.locator('.stick__label').allInnerTexts()).toEqual(['L x 0.00', 'L y 0.00', 'R x 0.00', 'R y 0.00']);
      for (const label of ['Up', 'Left', 'Right', 'Down']) {
        expect(await page.getByRole('button', { name: label, exact: true }).count()).toBe(1);
      }
      expect(await page.getByRole('region', { name: 'How this works' }).locator('p').innerText()).toBe(
        "The pad is sys-con's network controller: UDP packets to 56789 on the console. Install sys-con, add network_controller=1 to its config, and keep the PC and console on the same network. Buttons stay held until you click them again or press Detach. A game can ignore input while the HOME menu is open.",
      );
    }));

  it('holds buttons on pointer press and taps from the keyboard, restoring the held set 90 ms after the answer', () =>
    withMock('Controller', async (m) => {
      const { page } = m;
      await pointerOn(page, 'b');
      await expect.poll(() => m.calls()).toEqual([pad(['b'])]);
      expect(await pressed(page)).toEqual(['b']);
      expect(await padButton(page, 'b').getAttribute('aria-pressed')).toBe('true');

      await m.clearCalls();
      await page.keyboard.press('KeyX');
      await expect.poll(() => m.calls()).toEqual([pad(['a']), pad(['b'])]);
      const [first, second] = await m.timedCalls();
      expect(second[2] - first[2]).toBeGreaterThanOrEqual(90);
      expect(second[2] - first[2]).toBeLessThan(1000);

      // The pills toggle on click; a second press lets go.
      await m.clearCalls();
      await padButton(page, 'plus').click();
      await pointerOn(page, 'b');
      await expect.poll(() => m.calls()).toEqual([pad(['b', 'plus']), pad(['plus'])]);
      expect(await pressed(page)).toEqual(['plus']);
    }));

  it('sends one tap for a held key, suppressing its repeats; other keys pass', () =>
    withMock('Controller', async (m) => {
      const { page } = m;
      await page.evaluate(() => {
        (window as unknown as { seen: string[] }).seen = [];
        window.addEventListener('keydown', (e) =>
          (window as unknown as { seen: string[] }).seen.push(`${e.code}:${e.repeat}:${e.defaultPrevented}`),
        );
      });
      await page.keyboard.down('KeyS');
      await page.keyboard.down('KeyS');
      await page.keyboard.down('KeyS');
      await page.keyboard.up('KeyS');
      await page.keyboard.press('KeyK');
      await expect.poll(() => m.calls()).toEqual([pad(['x']), pad([])]);
      expect(await page.evaluate(() => (window as unknown as { seen: string[] }).seen)).toEqual([
        'KeyS:false:true',
        'KeyS:true:true',
        'KeyS:true:true',
        'KeyK:false:false',
      ]);
      // The section keys still work, and the key map goes with the page.
      await page.keyboard.press('Alt+1');
      expect(await page.locator('.topbar__section').innerText()).toBe('Console');
      await m.clearCalls();
      await page.keyboard.press('KeyX');
      await settled(page);
      expect(await m.calls()).toEqual([]);
    }));

  it('Home tap, Release all, a stick and Detach', () =>
    withMock('Controller', async (m) => {
      const { page } = m;
      await pointerOn(page, 'b');
      await expect.poll(() => m.calls()).toHaveLength(1);

      await m.clearCalls();
      await page.getByRole('button', { name: 'Home tap' }).click();
      await expect.poll(() => m.calls()).toEqual([pad(['home']), pad([])]);
      const [home, empty] = await m.timedCalls();
      expect(empty[2] - home[2]).toBeGreaterThanOrEqual(120);
      expect(await pressed(page)).toEqual(['b']);

      await m.clearCalls();
      await page.getByRole('button', { name: 'Release all' }).click();
      await expect.poll(() => m.calls()).toEqual([pad([])]);
      expect(await pressed(page)).toEqual(['b']);

      await m.clearCalls();
      await page.locator('.stick__range').first().evaluate((el: HTMLInputElement) => {
        el.value = '-0.35';
        el.dispatchEvent(new Event('input', { bubbles: true }));
      });
      await expect.poll(() => m.calls()).toEqual([pad(['b'], [-0.35, 0])]);
      expect(await page.locator('.stick__label').first().innerText()).toBe('L x -0.35');

      // A preset tap restores the held set after its press.
      await m.clearCalls();
      await page.getByRole('region', { name: 'Right stick and presets' }).getByRole('button', { name: 'Capture' }).click();
      await expect.poll(() => m.calls()).toEqual([pad(['capture'], [-0.35, 0]), pad(['b'], [-0.35, 0])]);

      await m.clearCalls();
      await page.getByRole('button', { name: 'Detach pad' }).click();
      await expect.poll(() => notice(page)).toBe('pad detached');
      expect(await m.calls()).toEqual([['pad_release', { addr: ADDR, port: PORT }]]);
      expect(await pressed(page)).toEqual([]);
    }));

  it('shows a failed command and keeps working from the keyboard alone', () =>
    withMock('Controller', async (m) => {
      const { page } = m;
      await m.fail('pad_set', 'sys-con address is not set');
      await page.getByRole('button', { name: 'Send HOME' }).click();
      await expect.poll(() => notice(page)).toBe('pad: sys-con address is not set');
      await m.fail('pad_release', 'io: network unreachable');
      await page.getByRole('button', { name: 'Detach pad' }).click();
      await expect.poll(() => notice(page)).toBe('detach failed: io: network unreachable');

      // Space on a focused pad button holds it.
      await m.fail('pad_set', null);
      await m.clearCalls();
      await padButton(page, 'zl').focus();
      await page.keyboard.press('Space');
      await expect.poll(() => m.calls()).toEqual([pad(['zl'])]);
    }));

  it('keeps the held buttons when a job ends', () =>
    withMock('Controller', async (m) => {
      const { page } = m;
      await pointerOn(page, 'b');
      await pointerOn(page, 'zr');
      await expect.poll(() => m.calls()).toHaveLength(2);
      await m.emit('job://job', {
        id: 9, kind: 'install', label: 'game.nsp', state: 'done', done_bytes: 1, total_bytes: 1, message: 'installed', started_at: 1, finished_at: 2,
      });
      await expect.poll(() => notice(page)).toBe('game.nsp: installed');
      expect((await pressed(page)).sort()).toEqual(['b', 'zr']);
      await m.clearCalls();
      await page.keyboard.press('KeyX');
      await expect.poll(() => m.calls()).toEqual([pad(['a']), pad(['b', 'zr'])]);
    }));
});

describe('Settings page', () => {
  it('shows the saved settings in three panels', () =>
    withMock('Settings', async ({ page }) => {
      const transports = page.getByRole('region', { name: 'Transports' });
      expect(await transports.getByLabel('Install target').inputValue()).toBe('sd');
      expect(await transports.locator('option').allInnerTexts()).toEqual([
        'SD install (MTP)', 'NAND install (MTP)', 'Tinfoil USB', 'Network install (TCP 2000)',
      ]);
      expect(await transports.getByLabel('MTP serial (blank = first responder)').getAttribute('placeholder')).toBe('XAW10000000000');
      expect(await transports.getByLabel('sys-con address').inputValue()).toBe(ADDR);
      expect(await transports.getByLabel('sys-con port').inputValue()).toBe('56789');
      expect(await transports.getByLabel('FAT32 split size (MiB)').inputValue()).toBe('4095');
      const downloads = page.getByRole('region', { name: 'Downloads and index' });
      expect(await downloads.getByLabel('Download folder').getAttribute('placeholder')).toBe('Downloads/quorvex-switch');
      expect(await downloads.getByLabel('Real-Debrid key').getAttribute('type')).toBe('password');
      expect(await downloads.getByLabel('TorBox key').getAttribute('type')).toBe('password');
      const mcp = page.getByRole('region', { name: 'MCP server' });
      expect(await mcp.locator('p').innerText()).toBe(
        'Starts with the app on 127.0.0.1; a port change or toggle applies on Save. Add it to an agent with claude mcp add --transport http quorvex-switch http://127.0.0.1:3939/mcp.',
      );
      expect(await mcp.getByLabel('Start the MCP server with the app').isChecked()).toBe(true);
    }));

  it('saves all thirteen keys at once, the split size in whole MiB', () =>
    withMock('Settings', async (m) => {
      const { page } = m;
      await page.getByLabel('Install target').selectOption('network');
      await page.getByLabel('sys-con port').fill('6000');
      await page.getByLabel('FAT32 split size (MiB)').fill('4095.5');
      await page.getByLabel('MTP serial (blank = first responder)').fill(' XAW1 ');
      await page.getByLabel('Real-Debrid key').fill('rd-key');
      const port = page.getByLabel('Port', { exact: true });
      await port.fill('');
      expect(await page.locator('.settings__cmd').innerText()).toBe('claude mcp add --transport http quorvex-switch http://127.0.0.1:0/mcp');
      await port.fill('3940');
      await page.getByLabel('Start the MCP server with the app').uncheck();

      await m.hold('config_set');
      await m.hold('snapshot');
      await page.getByRole('button', { name: 'Save settings' }).click();
      const saving = page.getByRole('button', { name: 'Saving...' });
      expect(await saving.isDisabled()).toBe(true);
      await m.release('config_set');
      await expect.poll(() => notice(page)).toBe('settings saved');
      // Until the new snapshot is in, the form is not laid anew from the old one.
      expect(await page.getByLabel('sys-con port').inputValue()).toBe('6000');
      await m.release('snapshot');
      const calls = await m.calls();
      expect(calls.map(([c]) => c)).toEqual(['config_set', 'snapshot']);
      const patch = (calls[0][1] as { patch: Record<string, unknown> }).patch;
      expect(Object.entries(patch)).toEqual([
        ['install_target', 'network'],
        ['mtp_serial', ' XAW1 '],
        ['syscon_addr', ADDR],
        ['syscon_port', 6000],
        ['download_dir', '/home/demo/Downloads/quorvex-switch'],
        ['rd_api_key', 'rd-key'],
        ['tb_api_key', ''],
        ['gamesearch_base', 'http://127.0.0.1:3011'],
        ['covers_base', 'https://covers.example.com'],
        ['aria2_path', ''],
        ['split_bytes', 4_294_967_296],
        ['mcp_port', 3940],
        ['mcp_enabled', false],
      ]);
      // The page starts afresh from the saved settings.
      await expect.poll(() => page.getByLabel('FAT32 split size (MiB)').inputValue()).toBe('4096');
      expect(await page.getByLabel('sys-con port').inputValue()).toBe('6000');
      expect(await page.getByRole('button', { name: 'Save settings' }).isEnabled()).toBe(true);
      expect(await page.locator('.statusbar__item').nth(2).innerText()).toBe('MCP off');
    }));

  it('keeps the edits on a failed save and on a job end; Open data folder asks the back end', () =>
    withMock('Settings', async (m) => {
      const { page } = m;
      await page.getByLabel('sys-con port').fill('1234');
      await page.getByLabel('Box art base').fill('https://127.0.0.1/covers');
      await m.fail('config_set', 'json: invalid type: string "x", expected u16');
      await page.getByLabel('Box art base').press('Enter');
      await expect.poll(() => notice(page)).toBe('save failed: json: invalid type: string "x", expected u16');
      expect(await page.getByRole('button', { name: 'Save settings' }).isEnabled()).toBe(true);

      await page.evaluate(() => window.__QUORVEX_BRIDGE__!.invoke('download_url', { url: 'http://127.0.0.1/a', name: 'a.nsp' }));
      await expect.poll(() => notice(page), { timeout: 20_000 }).toBe('a.nsp: done');
      expect(await page.getByLabel('sys-con port').inputValue()).toBe('1234');
      expect(await page.getByLabel('Box art base').inputValue()).toBe('https://127.0.0.1/covers');

      await m.clearCalls();
      await m.fail('open_data_dir', 'io: no opener');
      await page.getByRole('button', { name: 'Open data folder' }).click();
      await expect.poll(() => m.calls()).toEqual([['open_data_dir', {}]]);
      expect(await notice(page)).toBe('a.nsp: done');
    }));

  it('drops the box about unread keys once a save succeeds, and does not tell them again', async () => {
    // As the back end does: an unreadable mcp_enabled leaves the tool server off, and a save
    // writes every key, so that its next snapshot has nothing left to tell.
    const snap = snapshot({ mcp_enabled: false });
    snap.config.mcp_enabled = false;
    let reset: ConfigReset | null = {
      whole_file: false,
      error: '',
      reset: [{ key: 'mcp_enabled', error: 'invalid type: string "yes", expected a boolean' }],
      copy: '/d/config.json.unreadable-7',
    };
    let saveFails = true;
    const opened = await openForwardedPage(env.browser, env.server, async (cmd, args) => {
      if (cmd === 'snapshot') return { ok: { ...snap, config_reset: reset } };
      if (cmd !== 'config_set') return { ok: null };
      if (saveFails) return { error: 'io: disk full' };
      snap.config = { ...snap.config, ...(args.patch as Partial<Config>) };
      reset = null;
      return { ok: snap.config };
    });
    const { page } = opened;
    try {
      const told = 'config.json: could not read mcp_enabled, so the tool server was turned off';
      await page.locator('.app').waitFor();
      await expect.poll(() => notice(page)).toBe(`${told} (see Settings)`);
      await railButton(page, 'Settings').click();
      const note = page.getByRole('note');
      expect(await note.locator('p').innerText()).toBe(`${told}; the file as it was is kept at /d/config.json.unreadable-7`);

      // Enter saves: the start-up notice may lie over the button until its timer takes it away.
      const save = () => page.getByLabel('sys-con port').press('Enter');
      await save();
      await expect.poll(() => notice(page)).toBe('save failed: io: disk full');
      expect(await note.count()).toBe(1);

      saveFails = false;
      await save();
      await expect.poll(() => notice(page)).toBe('settings saved');
      await expect.poll(() => note.count()).toBe(0);
      expect(opened.calls.map(([c]) => c).slice(-2)).toEqual(['config_set', 'snapshot']);
      await settled(page);
      expect(await page.evaluate(() => (window as unknown as { __notices: string[] }).__notices)).toEqual([
        `${told} (see Settings)`,
        'save failed: io: disk full',
        'settings saved',
      ]);
    } finally {
      await opened.context.close();
    }
  });
});
