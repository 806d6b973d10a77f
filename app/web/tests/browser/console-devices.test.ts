// The Console and Devices pages against the mock back end: drawn from its canned state, their
// controls clicked, the commands that reach the mock checked with their arguments.

import type { Page } from 'playwright-core';
import { describe, expect, it } from 'vitest';
import { lastNotice, type MockPage, openMockPage, useBrowser } from './harness';

const env = useBrowser();

async function withMock(run: (m: MockPage) => Promise<void>, section?: string): Promise<void> {
  const m = await openMockPage(env.browser, env.server);
  try {
    if (section) await railButton(m.page, section).click();
    await m.clearCalls();
    await run(m);
  } finally {
    await m.context.close();
  }
}

const notice = lastNotice;
const topSection = (page: Page) => page.locator('.topbar__section').innerText();
const names = async (m: MockPage) => (await m.calls()).map(([c]) => c);
const railButton = (page: Page, label: string) =>
  page.getByRole('navigation', { name: 'Sections' }).getByRole('button', { name: label });

describe('Console page', () => {
  it('shows the console, its storages and the checks', () =>
    withMock(async ({ page }) => {
      const hero = page.getByRole('region', { name: 'Console' });
      expect(await hero.locator('.hero__eyebrow').innerText()).toBe('CONSOLE');
      expect(await hero.locator('h1').innerText()).toBe('Nintendo Switch');
      expect(await hero.locator('.hero__line').innerText()).toBe('XAW70012345678 - 8 storages over MTP');
      expect(await hero.locator('.chip').allInnerTexts()).toEqual(['MTP online', 'no USB install']);
      const figures = await hero.locator('.figure').evaluateAll((els) =>
        els.map((e) => [e.querySelector('dd')?.textContent, e.querySelector('dt')?.textContent]),
      );
      expect(figures).toEqual([
        ['187.0 GB', 'SD FREE'],
        ['238.0 GB', 'SD SIZE'],
        ['9 ms', 'FTP'],
        ['192.168.1.42', 'SYSCON'],
      ]);

      const storages = page.getByRole('region', { name: 'Storages' });
      expect(await storages.locator('.row__name').allInnerTexts()).toEqual([
        'SD Card', 'NAND USER', 'NAND SYSTEM', 'Installed games', 'SD install', 'NAND install', 'Saves', 'Album',
      ]);
      expect(await storages.locator('.row__sub').first().innerText()).toBe('sd');
      expect(await storages.locator('.storage__free').first().innerText()).toBe('187.0 GB free');
      expect(await storages.locator('.bar__fill').evaluateAll((els) => els.map((e) => (e as HTMLElement).style.width))).toEqual([
        '21%', '23%', '33%', '0%', '21%', '23%', '0%', '0%',
      ]);

      const checks = page.getByRole('region', { name: 'Preflight' });
      expect(await checks.locator('.row__name').count()).toBe(9);
      const tinfoil = checks.locator('.check').nth(2);
      expect(await tinfoil.locator('.chip').innerText()).toBe('optional');
      expect(await tinfoil.locator('.chip').getAttribute('class')).toBe('chip chip--warn');
      expect(await checks.locator('.check').first().locator('.chip').innerText()).toBe('ok');
      const detail = checks.locator('.check__detail').first();
      expect(await detail.getAttribute('title')).toBe('Nintendo Switch (8 storages) - serial XAW70012345678');
    }));

  it('goes to the library, the pad and the files, and rescans afresh', () =>
    withMock(async (m) => {
      const { page } = m;
      for (const [button, section] of [
        ['Open library', 'Library'],
        ['Virtual pad', 'Controller'],
        ['Browse files', 'Files'],
      ]) {
        await railButton(page, 'Console').click();
        await page.getByRole('button', { name: button }).click();
        expect(await topSection(page)).toBe(section);
      }
      await railButton(page, 'Console').click();
      await page.locator('.workspace .page').evaluate((el) => el.setAttribute('data-old', ''));
      await m.clearCalls();
      await page.getByRole('button', { name: 'Rescan' }).click();
      await expect.poll(() => m.calls()).toEqual([['snapshot', {}]]);
      await expect.poll(() => page.locator('.workspace .page[data-old]').count()).toBe(0);
      await page.getByRole('button', { name: 'Refresh' }).click();
      await expect.poll(() => names(m)).toEqual(['snapshot', 'snapshot']);

      // A failed load still starts the page afresh, from the snapshot it had.
      await page.locator('.workspace .page').evaluate((el) => el.setAttribute('data-old', ''));
      await m.fail('snapshot', 'config lock');
      await page.getByRole('button', { name: 'Rescan' }).click();
      await expect.poll(() => page.locator('.workspace .page[data-old]').count()).toBe(0);
      expect(m.consoleLines.some((l) => l.includes('snapshot failed') && l.includes('config lock'))).toBe(true);
      expect(await page.locator('.hero h1').innerText()).toBe('Nintendo Switch');
    }));

  it('Re-check runs the checks and reloads, also when they fail', () =>
    withMock(async (m) => {
      // From the keyboard: Tab reaches the button, Enter presses it.
      await m.page.getByRole('button', { name: 'Re-check' }).focus();
      await m.page.keyboard.press('Enter');
      await expect.poll(() => m.calls()).toEqual([['doctor_run', {}], ['snapshot', {}]]);
      await m.fail('doctor_run', 'config lock');
      await m.clearCalls();
      await m.page.getByRole('button', { name: 'Re-check' }).press(' ');
      await expect.poll(() => m.calls()).toEqual([['doctor_run', {}], ['snapshot', {}]]);
      expect(await m.page.locator('.notice__card').count()).toBe(0);
    }));
});

describe('Devices page', () => {
  it('shows the USB modes and the hosts', () =>
    withMock(async ({ page }) => {
      const usb = page.getByRole('region', { name: 'USB' });
      expect(await usb.locator('.chip').allInnerTexts()).toEqual(['MTP attached', 'Tinfoil idle']);
      expect(await usb.locator('p').innerText()).toContain('DBI or Sphaira in MTP mode');
      const host = page.locator('.host');
      expect(await host.locator('.host__name').innerText()).toBe('Living room Switch');
      expect(await host.locator('.host__addr').innerText()).toBe('192.168.1.42:5000 - anonymous');
      expect(await host.locator('.chip').innerText()).toBe('active');
      expect(await host.getAttribute('class')).toBe('host host--active');
      expect(await page.getByRole('textbox', { name: 'Subnet to scan' }).inputValue()).toBe('192.168.1');
    }, 'Devices'));

  it('adds a console from the form; an empty address is refused; a refusal keeps the form', () =>
    withMock(async (m) => {
      const { page } = m;
      await page.getByRole('button', { name: 'Add console' }).click();
      const form = page.getByRole('region', { name: 'New console' });
      const name = form.getByLabel('Name');
      // The form takes focus in an effect, after it is drawn.
      await expect.poll(() => name.evaluate((el) => el === document.activeElement)).toBe(true);
      expect(await name.getAttribute('placeholder')).toBe('Living room Switch');
      expect(await form.getByLabel('Password').getAttribute('type')).toBe('password');
      expect(await form.getByLabel('User').inputValue()).toBe('anonymous');

      await form.getByLabel('Address').fill('   ');
      await form.getByRole('button', { name: 'Save' }).click();
      await expect.poll(() => notice(page)).toBe("enter the console's IP address");
      expect(await m.calls()).toEqual([]);

      await m.fail('host_add', 'invalid args `host` for command `host_add`: missing field `id`');
      await form.getByLabel('Address').fill('192.168.1.50');
      await form.getByRole('button', { name: 'Save' }).click();
      await expect.poll(() => notice(page)).toBe('save failed: invalid args `host` for command `host_add`: missing field `id`');
      expect(await form.getByLabel('Address').inputValue()).toBe('192.168.1.50');

      await m.fail('host_add', null);
      await m.clearCalls();
      await name.fill('Desk Switch');
      await form.getByLabel('FTP port').fill('');
      await form.getByLabel('Password').fill('secret');
      // Enter in a field saves.
      await form.getByLabel('Password').press('Enter');
      await expect.poll(() => notice(page)).toBe('saved Desk Switch');
      expect(await m.calls()).toEqual([
        ['host_add', { host: { id: '', name: 'Desk Switch', addr: '192.168.1.50', ftp_port: 0, ftp_user: 'anonymous', ftp_pass: 'secret' } }],
        ['snapshot', {}],
      ]);
      await expect.poll(() => page.locator('.host__name').allInnerTexts()).toEqual(['Living room Switch', 'Desk Switch']);
      expect(await page.getByRole('region', { name: 'New console' }).count()).toBe(0);
    }, 'Devices'));

  it('switches the active console and removes one after confirmation', () =>
    withMock(async (m) => {
      const { page } = m;
      await page.evaluate(() =>
        window.__QUORVEX_BRIDGE__!.invoke('host_add', {
          host: { id: 'x', name: 'Bedroom Switch with a rather long name that does not fit', addr: '192.168.1.77', ftp_port: 5000, ftp_user: 'anonymous' },
        }),
      );
      await page.evaluate(() => window.__QUORVEX_BRIDGE__!.invoke('host_set_active', { id: '192.168.1.42:5000' }));
      await railButton(page, 'Console').click();
      await page.getByRole('button', { name: 'Rescan' }).click();
      await railButton(page, 'Devices').click();
      await m.clearCalls();

      const second = page.locator('.host').nth(1);
      expect(await second.locator('.host__name').getAttribute('title')).toBe('Bedroom Switch with a rather long name that does not fit');
      await second.getByRole('button', { name: 'Use' }).click();
      await expect.poll(() => m.calls()).toEqual([['host_set_active', { id: 'x' }], ['snapshot', {}]]);
      await expect.poll(() => page.locator('.host').nth(1).locator('.chip').innerText()).toBe('active');

      const questions: string[] = [];
      page.once('dialog', (d) => {
        questions.push(d.message());
        void d.dismiss();
      });
      await m.clearCalls();
      await page.locator('.host').nth(1).getByRole('button', { name: 'Remove' }).click();
      expect(questions).toEqual(['Remove Bedroom Switch with a rather long name that does not fit?\n\nThe console keeps its own settings.']);
      expect(await m.calls()).toEqual([]);

      page.once('dialog', (d) => void d.accept());
      await page.locator('.host').nth(1).getByRole('button', { name: 'Remove' }).click();
      await expect.poll(() => m.calls()).toEqual([['host_remove', { id: 'x' }], ['snapshot', {}]]);
      await expect.poll(() => page.locator('.host').count()).toBe(1);
    }, 'Devices'));

  it('scans the typed subnet and adds what it finds, keeping a saved console as it is', () =>
    withMock(async (m) => {
      const { page } = m;
      await m.hold('discover');
      await page.getByRole('textbox', { name: 'Subnet to scan' }).fill('192.168.1');
      await page.getByRole('button', { name: 'Scan subnet' }).click();
      await expect.poll(() => notice(page)).toBe('scanning 192.168.1.1-254 on port 5000');
      await m.release('discover');
      await expect.poll(() => notice(page)).toBe('found 2 consoles, 1 already saved');
      expect(await m.calls()).toEqual([
        ['discover', { subnet: '192.168.1', port: 5000 }],
        ['host_add', { host: { id: '192.168.1.23:5000', name: '192.168.1.23', addr: '192.168.1.23', ftp_port: 5000, ftp_user: 'anonymous', ftp_pass: '' } }],
        ['snapshot', {}],
      ]);
      await expect.poll(() => page.locator('.host__name').allInnerTexts()).toEqual(['Living room Switch', '192.168.1.23']);

      await m.fail('discover', 'invalid data: subnet is empty');
      await page.getByRole('textbox', { name: 'Subnet to scan' }).fill('');
      await page.getByRole('textbox', { name: 'Subnet to scan' }).press('Enter');
      await expect.poll(() => notice(page)).toBe('discovery failed: invalid data: subnet is empty');
    }, 'Devices'));

  it('keeps the form and the subnet when a job ends', () =>
    withMock(async (m) => {
      const { page } = m;
      await page.getByRole('button', { name: 'Add console' }).click();
      const form = page.getByRole('region', { name: 'New console' });
      await form.getByLabel('Name').fill('Half typed');
      await form.getByLabel('FTP port').fill('2121');
      await page.getByRole('textbox', { name: 'Subnet to scan' }).fill('10.1.2');
      await page.evaluate(() => window.__QUORVEX_BRIDGE__!.invoke('convert_split', { path: '/a.nsp' }));
      await expect.poll(() => notice(page), { timeout: 20_000 }).toBe('Split for FAT32: done');
      expect(await form.getByLabel('Name').inputValue()).toBe('Half typed');
      expect(await form.getByLabel('FTP port').inputValue()).toBe('2121');
      expect(await page.getByRole('textbox', { name: 'Subnet to scan' }).inputValue()).toBe('10.1.2');
    }, 'Devices'));
});
