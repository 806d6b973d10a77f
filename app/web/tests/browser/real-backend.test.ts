// The page in headless Chromium against the real back end: the application's own dispatcher
// (quorvex_dispatch_stdio, path in QUORVEX_DISPATCH) over temporary data folders. The pages'
// actions change config.json on disk. Runs from ctest, which builds the helper.

import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useBrowser, type ForwardedPage } from './harness';
import { DISPATCH_HELPER as HELPER, openOnBackend, RealBackend } from './real-dispatcher';

const host = (id: string, name: string, addr: string) => ({ id, name, addr, ftp_port: 5000, ftp_user: 'anonymous', ftp_pass: '' });

let home: string;
let backend: RealBackend;
let opened: ForwardedPage;

const configFile = () => join(home, 'data', 'quorvex-switch', 'config.json');
const savedConfig = () => JSON.parse(readFileSync(configFile(), 'utf8')) as Record<string, unknown>;
const notice = (page: Page) => page.locator('.notice__text').innerText();
const railButton = (page: Page, label: string) =>
  page.getByRole('navigation', { name: 'Sections' }).getByRole('button', { name: label });

describe.skipIf(!HELPER)('pages against the real back end', () => {
  const env = useBrowser();

  beforeEach(async () => {
    home = mkdtempSync(join(tmpdir(), 'quorvex-page-'));
    mkdirSync(join(home, 'data', 'quorvex-switch'), { recursive: true });
    // Two consoles on loopback addresses that nothing answers on; no MCP server, so that no
    // fixed port is taken.
    writeFileSync(
      configFile(),
      JSON.stringify({
        hosts: [host('127.0.0.2:5000', 'Living room', '127.0.0.2'), host('127.0.0.3:5000', 'Bedroom', '127.0.0.3')],
        active_host: '127.0.0.2:5000',
        mcp_enabled: false,
      }),
    );
    backend = new RealBackend(HELPER!, { home, data: join(home, 'data') });
    opened = await openOnBackend(env.browser, env.server, backend);
  });

  afterEach(async () => {
    await opened?.context.close();
    await backend?.stop();
    rmSync(home, { recursive: true, force: true });
  });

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
    await expect.poll(() => page.locator('.notice__text').count(), { timeout: 20_000 }).toBe(1);
    expect(await notice(page)).toContain('small.nsp');
    expect(await page.getByLabel('sys-con port').inputValue()).toBe('7002');
    expect(savedConfig().syscon_port).not.toBe(7002);
  });
});
