// The page in headless Chromium against the real back end: the application's own dispatcher
// (quorvex_dispatch_stdio, path in QUORVEX_DISPATCH) over temporary data folders. The pages'
// actions change config.json on disk. Runs from ctest, which builds the helper.

import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { lastNotice, openForwardedPage, StdioDispatcher, useBrowser, type ForwardedPage } from './harness';

const HELPER = process.env.QUORVEX_DISPATCH;

const host = (id: string, name: string, addr: string) => ({ id, name, addr, ftp_port: 5000, ftp_user: 'anonymous', ftp_pass: '' });

let home: string;
let backend: StdioDispatcher;
let opened: ForwardedPage;

const configFile = () => join(home, 'data', 'quorvex-switch', 'config.json');
const savedConfig = () => JSON.parse(readFileSync(configFile(), 'utf8')) as Record<string, unknown>;
const notice = lastNotice;
const railButton = (page: Page, label: string) =>
  page.getByRole('navigation', { name: 'Sections' }).getByRole('button', { name: label });

// The back end started over a data folder whose config.json holds text, and the page opened on it.
async function start(env: ReturnType<typeof useBrowser>, text: string): Promise<void> {
  home = mkdtempSync(join(tmpdir(), 'quorvex-page-'));
  mkdirSync(join(home, 'data', 'quorvex-switch'), { recursive: true });
  writeFileSync(configFile(), text);
  backend = new StdioDispatcher(HELPER!, {
    PATH: process.env.PATH ?? '/usr/bin:/bin',
    HOME: home,
    XDG_DATA_HOME: join(home, 'data'),
    TMPDIR: tmpdir(),
  });
  opened = await openForwardedPage(env.browser, env.server, (cmd, args) => backend.call(cmd, args));
  backend.onEvent = (event, payload) => void opened.deliver(event, payload).catch(() => {});
  await opened.page.locator('.app').waitFor({ timeout: 30_000 });
}

async function stop(): Promise<void> {
  await opened?.context.close();
  await backend?.stop();
  rmSync(home, { recursive: true, force: true });
}

describe.skipIf(!HELPER)('pages against the real back end', () => {
  const env = useBrowser();

  beforeEach(async () => {
    // Two consoles on loopback addresses that nothing answers on; no MCP server, so that no
    // fixed port is taken.
    await start(
      env,
      JSON.stringify({
        hosts: [host('127.0.0.2:5000', 'Living room', '127.0.0.2'), host('127.0.0.3:5000', 'Bedroom', '127.0.0.3')],
        active_host: '127.0.0.2:5000',
        mcp_enabled: false,
      }),
    );
  });

  afterEach(stop);

  it('Devices switches the active console and removes one, and config.json follows', async () => {
    const { page } = opened;
    await railButton(page, 'Devices').click();
    expect(await page.locator('.host__name').allInnerTexts()).toEqual(['Living room', 'Bedroom']);
    expect(await page.locator('.host').first().locator('.chip').innerText()).toBe('active');

    await page.locator('.host').nth(1).getByRole('button', { name: 'Use' }).click();
    await expect.poll(() => page.locator('.host').nth(1).locator('.chip').innerText(), { timeout: 20_000 }).toBe('active');
    expect(savedConfig().active_host).toBe('127.0.0.3:5000');

    page.once('dialog', (d) => void d.accept());
    await page.locator('.host').first().getByRole('button', { name: 'Remove' }).click();
    await expect.poll(() => page.locator('.host__name').allInnerTexts(), { timeout: 20_000 }).toEqual(['Bedroom']);
    expect((savedConfig().hosts as { id: string }[]).map((h) => h.id)).toEqual(['127.0.0.3:5000']);
    expect(opened.calls.map(([c]) => c).filter((c) => c.startsWith('host_'))).toEqual(['host_set_active', 'host_remove']);
  });

  it('Devices adds a console from the form; the back end names it by address and port', async () => {
    const { page } = opened;
    await railButton(page, 'Devices').click();
    await page.getByRole('button', { name: 'Add console' }).click();
    const form = page.getByRole('region', { name: 'New console' });
    await form.getByLabel('Name').fill('Desk');
    await form.getByLabel('Address').fill(' 127.0.0.4 ');
    await form.getByLabel('FTP port').fill('2121');
    await form.getByRole('button', { name: 'Save' }).click();
    await expect.poll(() => notice(page), { timeout: 20_000 }).toBe('saved Desk');
    await expect.poll(() => page.locator('.host__name').allInnerTexts(), { timeout: 20_000 }).toEqual(['Living room', 'Bedroom', 'Desk']);
    const saved = savedConfig();
    expect((saved.hosts as { id: string; addr: string }[]).at(-1)).toMatchObject({ id: '127.0.0.4:2121', addr: ' 127.0.0.4 ' });
    expect(saved.active_host).toBe('127.0.0.2:5000');
  });

  it('Settings saves a changed sys-con port into config.json', async () => {
    const { page } = opened;
    await railButton(page, 'Settings').click();
    await page.getByLabel('sys-con port').fill('7001');
    await page.getByLabel('FAT32 split size (MiB)').fill('2000');
    await page.getByRole('button', { name: 'Save settings' }).click();
    await expect.poll(() => notice(page), { timeout: 20_000 }).toBe('settings saved');
    const saved = savedConfig();
    expect(saved.syscon_port).toBe(7001);
    expect(saved.split_bytes).toBe(2000 * 1024 * 1024);
    expect(saved.mcp_enabled).toBe(false);
    await expect.poll(() => page.getByLabel('sys-con port').inputValue(), { timeout: 20_000 }).toBe('7001');
  });

  it("keeps unsaved Settings edits when a real job's end reaches the page", async () => {
    const { page } = opened;
    await railButton(page, 'Settings').click();
    await page.getByLabel('sys-con port').fill('7002');
    const pack = join(home, 'small.nsp');
    writeFileSync(pack, 'not a real package');
    await page.evaluate((path) => window.__QUORVEX_BRIDGE__!.invoke('convert_split', { path }), pack);
    await expect.poll(() => notice(page), { timeout: 20_000 }).toContain('small.nsp');
    expect(await page.getByLabel('sys-con port').inputValue()).toBe('7002');
    expect(savedConfig().syscon_port).not.toBe(7002);
  });
});

describe.skipIf(!HELPER)('a config.json with a mistyped value, against the real back end', () => {
  const env = useBrowser();
  afterEach(stop);

  it('costs only that key: the hosts and other settings stay, the file is kept, the user is told', async () => {
    const typo = JSON.stringify({
      hosts: [{ ...host('127.0.0.2:5000', 'Living room Switch', '127.0.0.2'), ftp_user: 'me', ftp_pass: 'pw' }],
      active_host: '127.0.0.2:5000',
      syscon_port: '56789',
      syscon_addr: '127.0.0.9',
      mcp_enabled: false,
    });
    await start(env, typo);
    const { page } = opened;
    const copies = readdirSync(join(home, 'data', 'quorvex-switch')).filter((n) => n.startsWith('config.json.unreadable-'));
    expect(copies).toHaveLength(1);
    const copy = join(home, 'data', 'quorvex-switch', copies[0]);
    expect(readFileSync(copy, 'utf8')).toBe(typo);
    const told = `config.json: could not read syscon_port, so it was reset; the file as it was is kept at ${copy}`;
    await expect
      .poll(() => page.evaluate(() => (window as unknown as { __notices: string[] }).__notices))
      .toContain('config.json: could not read syscon_port, so it was reset (see Settings)');

    await railButton(page, 'Devices').click();
    expect(await page.locator('.host__name').allInnerTexts()).toEqual(['Living room Switch']);

    await railButton(page, 'Settings').click();
    const note = page.getByRole('note');
    expect(await note.locator('p').innerText()).toBe(told);
    expect(await note.locator('li').allInnerTexts()).toEqual(['syscon_port: invalid type: string "56789", expected u16']);
    expect(await page.getByLabel('sys-con address').inputValue()).toBe('127.0.0.9');
    expect(await page.getByLabel('sys-con port').inputValue()).toBe('56789');

    // A save writes what was read, not the defaults over it.
    await page.getByLabel('sys-con port').fill('7001');
    await page.getByRole('button', { name: 'Save settings' }).click();
    await expect.poll(() => notice(page), { timeout: 20_000 }).toBe('settings saved');
    const saved = savedConfig();
    expect(saved.syscon_port).toBe(7001);
    expect(saved.syscon_addr).toBe('127.0.0.9');
    expect(saved.hosts).toEqual([{ ...host('127.0.0.2:5000', 'Living room Switch', '127.0.0.2'), ftp_user: 'me', ftp_pass: 'pw' }]);
    expect(readFileSync(copy, 'utf8')).toBe(typo);
  });

  it('a file that is not JSON gives the defaults, kept and told', async () => {
    await start(env, 'hosts = ["127.0.0.2"]\n');
    const { page } = opened;
    const copies = readdirSync(join(home, 'data', 'quorvex-switch')).filter((n) => n.startsWith('config.json.unreadable-'));
    expect(copies).toHaveLength(1);
    expect(readFileSync(join(home, 'data', 'quorvex-switch', copies[0]), 'utf8')).toBe('hosts = ["127.0.0.2"]\n');
    await railButton(page, 'Settings').click();
    expect(await page.getByRole('note').locator('p').innerText()).toMatch(
      /^config\.json could not be read \(.+\), so every setting was reset and the tool server was turned off; the file as it was is kept at .+config\.json\.unreadable-\d+$/,
    );
    expect(await page.getByRole('note').locator('li').count()).toBe(0);
  });
});
