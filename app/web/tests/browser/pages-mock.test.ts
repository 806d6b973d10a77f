// The library, downloads, files, convert, game index and homebrew pages against the mock back
// end: drawn from its canned state, their controls clicked, the commands that reach it checked
// with their arguments, and what a job's end keeps.

import { describe, expect, it } from 'vitest';
import { type Call, type MockPage, openMockPage, useBrowser } from './harness';
import { notice, texts } from './pages-setup';

const DEMO = '/home/demo/Downloads/quorvex-switch';

const started = useBrowser();

/** Opens the mock, goes to a section by its rail label and forgets the calls made so far. */
async function mockSection(label: string, viewport?: { width: number; height: number }): Promise<MockPage> {
  // Job ends wait for jobEnds: what a step shows is not replaced by a job that ended meanwhile.
  const opened = await openMockPage(started.browser, started.server, { viewport, holdJobEnds: true });
  await opened.page.locator(`.rail__item[title^="${label} "]`).click();
  return opened;
}

/** Lets the fake jobs started so far end, in order, and waits for the last end's notice. */
async function jobEnds({ page, releaseJobEnds }: MockPage, text: string): Promise<void> {
  await releaseJobEnds();
  await expect.poll(() => notice(page), { timeout: 20_000 }).toBe(text);
}

const named = (calls: Call[], cmd: string) => calls.filter(([c]) => c === cmd);
/** Calls other than the list reads that a job's end or a reload starts at any time. */
const actions = (calls: Call[]) =>
  calls.filter(([c]) => !['snapshot', 'library', 'downloads_list', 'fm_local', 'list_storage', 'homebrew_catalog'].includes(c));

describe('library page', () => {
  it('lists installed titles, saves one, switches to local, installs and filters; a job end keeps source and filter', async () => {
    const opened = await mockSection('Library');
    const { page, context, calls, clearCalls } = opened;
    try {
      await page.locator('.lib-tile').first().waitFor();
      expect(await page.locator('.page__title').innerText()).toBe('Installed library');
      expect(await texts(page, '.lib-tile__name')).toEqual(['Lantern Hollow', 'Skyward Relay', 'Pixel Harbor', 'Tidebound Tactics']);
      expect(await page.locator('.lib-count').innerText()).toBe('4 titles');
      expect(await texts(page, '.lib-tile__cover')).toEqual(['LH', 'SR', 'PH', 'TT']);
      expect(await page.locator('.lib-tile').first().locator('.lib-tile__meta').innerText()).toBe('NSP - 6.2 GB\n0100A1B2C3D40000');
      expect(await page.locator('.lib-tile__name').first().getAttribute('title')).toBe('Lantern Hollow');
      expect(await page.getByRole('tablist', { name: 'Library source' }).locator('[aria-selected="true"]').innerText()).toBe(
        'Installed',
      );
      expect(await page.locator('.lib-art__text').innerText()).toBe(
        'Switch box art is served by https://covers.example.com under /switch/repo/COV/[TITLEID].JPG. Titles without art show a monogram.',
      );
      expect(named(await calls(), 'library')).toEqual([['library', { source: 'installed' }]]);

      await clearCalls();
      await page.locator('.lib-tile', { hasText: 'Skyward Relay' }).getByRole('button', { name: 'Save' }).click();
      await expect.poll(() => notice(page)).toBe('saving Skyward Relay');
      expect((await calls()).filter(([c]) => c !== 'library')).toEqual([
        ['local_root', {}],
        ['download_remote', { storage: 'installed', path: '/Skyward Relay.nsp', localDir: DEMO }],
        ['jobs', {}],
      ]);

      await page.getByRole('tab', { name: 'Local' }).click();
      await expect.poll(() => page.locator('.page__title').innerText()).toBe('Local packages');
      await expect.poll(() => texts(page, '.lib-tile__name')).toEqual(['Starfall Drift', 'Moss Garden Deluxe']);
      expect(await page.locator('.lib-tile', { hasText: 'Moss Garden' }).locator('.lib-tile__meta').innerText()).toBe(
        'NSZ - 2.3 GB\n0100F6A7B8C90000',
      );

      await clearCalls();
      const moss = page.locator('.lib-tile', { hasText: 'Moss Garden Deluxe' });
      await moss.getByRole('button', { name: 'Show' }).click();
      await moss.getByRole('button', { name: 'Install' }).click();
      await expect.poll(() => notice(page)).toBe('installing Moss Garden Deluxe');
      expect((await calls()).filter(([c]) => c !== 'library' && c !== 'snapshot')).toEqual([
        ['reveal', { path: `${DEMO}/Moss Garden Deluxe.nsz` }],
        ['install_path', { path: `${DEMO}/Moss Garden Deluxe.nsz`, via: null }],
        ['jobs', {}],
      ]);

      await page.getByLabel('Filter by title').fill('  MOSS ');
      expect(await texts(page, '.lib-tile__name')).toEqual(['Moss Garden Deluxe']);
      expect(await page.locator('.lib-count').innerText()).toBe('1 title');
      await page.getByLabel('Filter by title').fill('zelda');
      expect(await page.locator('.lib-count').count()).toBe(0);
      expect(await page.locator('.empty__title').innerText()).toBe('No local packages');
      expect(await page.locator('.empty__hint').innerText()).toBe('Download a game or drop an NSP in the download folder.');
      await page.getByLabel('Filter by title').fill('moss');

      // The install's job ends: the list is read again for the same source; the filter stays.
      await clearCalls();
      await jobEnds(opened, 'Moss Garden Deluxe.nsz: done');
      await expect.poll(async () => named(await calls(), 'library')).toContainEqual(['library', { source: 'local' }]);
      expect(named(await calls(), 'library')).not.toContainEqual(['library', { source: 'installed' }]);
      expect(await page.locator('.page__title').innerText()).toBe('Local packages');
      expect(await page.getByLabel('Filter by title').inputValue()).toBe('moss');
      expect(await texts(page, '.lib-tile__name')).toEqual(['Moss Garden Deluxe']);

      // Rescan starts afresh: back to Installed while MTP answers, no filter.
      await clearCalls();
      await page.locator('.workspace').getByRole('button', { name: 'Rescan' }).click();
      await expect.poll(() => page.locator('.page__title').innerText()).toBe('Installed library');
      expect(await page.getByLabel('Filter by title').inputValue()).toBe('');
      // The fresh page asks for its list once it is drawn, so the title may come first.
      await expect.poll(async () => named(await calls(), 'library')).toEqual([['library', { source: 'installed' }]]);
      expect(await calls()).toContainEqual(['snapshot', {}]);
    } finally {
      await context.close();
    }
  });

  it('shows the failure notice of a save whose download folder is unknown, and sends nothing', async () => {
    const { page, context, calls, fail, clearCalls } = await mockSection('Library');
    try {
      await page.locator('.lib-tile').first().waitFor();
      await fail('local_root', 'io: no home folder');
      await clearCalls();
      await page.locator('.workspace').getByRole('button', { name: 'Save' }).first().click();
      await expect.poll(() => notice(page)).toBe('download failed: io: no home folder');
      expect(named(await calls(), 'download_remote')).toEqual([]);
    } finally {
      await context.close();
    }
  });
});

describe('downloads page', () => {
  it('lists the files, sends, shows, asks before deleting, opens the folder', async () => {
    const { page, context, calls, clearCalls } = await mockSection('Downloads');
    try {
      await page.locator('.pg-row').first().waitFor();
      expect(await texts(page, '.pg-row__name')).toEqual(['Starfall Drift.nsp', 'Moss Garden Deluxe.nsz']);
      expect(await texts(page, '.pg-row__side')).toEqual(['6.8 GB', '2.3 GB']);
      expect(await page.locator('.pg-note').innerText()).toBe(
        'Sending a package uses SD install (MTP). NRO files always go to /switch on the SD card.',
      );
      expect(named(await calls(), 'downloads_list')).toEqual([['downloads_list', {}]]);
      const row = page.locator('.pg-row', { hasText: 'Moss Garden' });

      await clearCalls();
      await row.getByRole('button', { name: 'Show' }).click();
      await row.getByRole('button', { name: 'Send to Switch' }).click();
      await expect.poll(() => notice(page)).toBe('sending Moss Garden Deluxe.nsz');
      expect(actions(await calls())).toEqual([
        ['download_open', { path: `${DEMO}/Moss Garden Deluxe.nsz` }],
        ['download_push', { path: `${DEMO}/Moss Garden Deluxe.nsz` }],
        ['jobs', {}],
      ]);

      const questions: string[] = [];
      let accept = false;
      page.on('dialog', (d) => {
        questions.push(d.message());
        void (accept ? d.accept() : d.dismiss());
      });
      await clearCalls();
      await row.getByRole('button', { name: 'Delete' }).click();
      expect(questions).toEqual(['Delete Moss Garden Deluxe.nsz?\n\nThe file is removed from the download folder.']);
      expect(named(await calls(), 'download_delete')).toEqual([]);
      accept = true;
      await row.getByRole('button', { name: 'Delete' }).click();
      // Deleted, then the page starts afresh: snapshot and list again.
      await expect.poll(async () => (await calls()).map(([c]) => c).filter((c) => c !== 'downloads_list')).toEqual([
        'download_delete',
        'snapshot',
      ]);
      expect(actions(await calls())[0]).toEqual(['download_delete', { path: `${DEMO}/Moss Garden Deluxe.nsz` }]);
      await expect.poll(async () => named(await calls(), 'downloads_list').length).toBeGreaterThan(0);

      await clearCalls();
      await page.locator('.workspace').getByRole('button', { name: 'Open folder' }).click();
      await expect.poll(async () => actions(await calls())).toEqual([
        ['local_root', {}],
        ['reveal', { path: DEMO }],
      ]);
    } finally {
      await context.close();
    }
  });
});

describe('files page', () => {
  it('browses both panes, uploads the chosen file, downloads a console file; a job end keeps folders, storage and choice', async () => {
    const opened = await mockSection('Files');
    const { page, context, calls, clearCalls } = opened;
    try {
      const local = page.getByRole('region', { name: 'This computer' });
      const remote = page.getByRole('region', { name: 'Console' });
      await remote.locator('.pg-row').first().waitFor();
      await local.locator('.pg-row').first().waitFor();
      expect(await local.locator('.fm-path').innerText()).toBe(DEMO);
      expect(await texts(page, '.fm-pane:first-child .pg-row')).toEqual(['dumps\nfolder', 'updates\nfolder', 'Starfall Drift.nsp\n6.8 GB']);
      expect(await remote.locator('.pg-row__name').allInnerTexts()).toEqual(['atmosphere', 'Nintendo', 'switch']);
      const first = await calls();
      expect(first.filter(([c]) => c !== 'snapshot')).toEqual([
        ['local_root', {}],
        ['list_storage', { storage: 'sd', path: '/' }],
        ['fm_local', { dir: DEMO }],
      ]);
      const storage = page.getByLabel('Storage unit');
      expect(await storage.locator('option').allInnerTexts()).toEqual([
        'SD Card',
        'NAND USER',
        'NAND SYSTEM',
        'Installed games',
        'SD install',
        'NAND install',
        'Saves',
        'Album',
      ]);
      const upload = local.locator('.fm-foot button');
      expect(await upload.innerText()).toBe('Upload to /');
      expect(await upload.isDisabled()).toBe(true);

      await clearCalls();
      await remote.getByRole('button', { name: 'switch folder' }).click();
      await expect.poll(() => remote.locator('.pg-row__name').allInnerTexts()).toEqual(['DBI.nro', 'ftpd.nro', 'NX-Shell.nro']);
      await local.getByRole('button', { name: 'dumps folder' }).click();
      await expect.poll(() => local.locator('.fm-path').innerText()).toBe(`${DEMO}/dumps`);
      await local.getByRole('button', { name: 'Starfall Drift.nsp' }).click();
      expect(await local.locator('.is-selected').innerText()).toBe('Starfall Drift.nsp\n6.8 GB');
      expect(await upload.innerText()).toBe('Upload to /switch');
      await upload.click();
      await expect.poll(() => notice(page)).toBe('uploading Starfall Drift.nsp to /switch');
      await remote.getByRole('button', { name: 'ftpd.nro' }).click();
      await expect.poll(() => notice(page)).toBe('downloading ftpd.nro');
      const acts = (await calls()).filter(([c]) => c !== 'list_storage' && c !== 'fm_local');
      expect(acts).toEqual([
        ['upload_local', { local: `${DEMO}/dumps/Starfall Drift.nsp`, storage: 'sd', dir: '/switch' }],
        ['jobs', {}],
        ['download_remote', { storage: 'sd', path: '/switch/ftpd.nro', localDir: `${DEMO}/dumps` }],
        ['jobs', {}],
      ]);

      // The jobs end: both panes are listed again where the user left them.
      await clearCalls();
      await jobEnds(opened, 'Download: done');
      await expect.poll(async () => (await calls()).filter(([c]) => c === 'list_storage' || c === 'fm_local')).toEqual(
        expect.arrayContaining([
          ['fm_local', { dir: `${DEMO}/dumps` }],
          ['list_storage', { storage: 'sd', path: '/switch' }],
        ]),
      );
      expect(await local.locator('.fm-path').innerText()).toBe(`${DEMO}/dumps`);
      expect(await remote.locator('.fm-path').innerText()).toBe('/switch');
      expect(await local.locator('.is-selected').innerText()).toBe('Starfall Drift.nsp\n6.8 GB');

      // The selection stays while the folder changes; Up goes back; another storage starts at its root.
      await local.getByRole('button', { name: 'Up', exact: true }).click();
      await expect.poll(() => local.locator('.fm-path').innerText()).toBe(DEMO);
      await expect.poll(() => local.locator('.is-selected').count()).toBe(0);
      expect(await upload.isDisabled()).toBe(false);
      await clearCalls();
      await storage.selectOption('installed');
      await expect.poll(() => remote.locator('.pg-row__name').allInnerTexts()).toEqual([
        'Lantern Hollow.nsp',
        'Skyward Relay.nsp',
        'Pixel Harbor.nsp',
        'Tidebound Tactics.nsp',
      ]);
      expect(await remote.locator('.fm-path').innerText()).toBe('/');
      expect(named(await calls(), 'list_storage')).toEqual([['list_storage', { storage: 'installed', path: '/' }]]);
      await storage.selectOption('nand_user');
      await expect.poll(() => remote.locator('.fm-none').innerText()).toBe('Empty folder');

      // Refresh starts afresh: download folder, SD root, no choice.
      await page.locator('.workspace').getByRole('button', { name: 'Refresh', exact: true }).click();
      await expect.poll(() => remote.locator('.pg-row__name').allInnerTexts()).toEqual(['atmosphere', 'Nintendo', 'switch']);
      expect(await page.getByLabel('Storage unit').inputValue()).toBe('sd');
      expect(await local.locator('.fm-foot button').isDisabled()).toBe(true);
    } finally {
      await context.close();
    }
  });
});

describe('convert page', () => {
  it('inspects, splits, sends and merges; a job end keeps the fields and the inspection', async () => {
    const opened = await mockSection('Convert');
    const { page, context, calls, clearCalls, fail } = opened;
    try {
      const path = page.getByLabel('File or base path');
      const out = page.getByLabel('Merge output');
      expect(await path.getAttribute('placeholder')).toBe('/Users/you/Downloads/game.nsp');
      expect(await out.getAttribute('placeholder')).toBe('/Users/you/Downloads/game.nsp');
      expect(await page.locator('.cv-main .chip').innerText()).toBe('local files');
      for (const name of ['Split for FAT32', 'Send to Switch', 'Merge parts']) {
        expect(await page.locator('.workspace').getByRole('button', { name }).isDisabled(), name).toBe(true);
      }
      expect(await page.locator('.empty__title').innerText()).toBe('Nothing inspected');
      expect(await page.locator('.empty__hint').innerText()).toBe('Paste a path and press Inspect.');
      expect(await texts(page, '.cv-note dt')).toEqual(['Split for FAT32', 'Merge parts', 'Send to Switch', 'Not supported']);
      expect(await page.locator('.cv-note dd').first().innerText()).toBe(
        'Writes <name>.00, .01 ... at 4095 MiB, the layout Tinfoil and DBI reassemble.',
      );

      await path.fill('  /x/game.nsp.00 ');
      await path.press('Enter');
      await expect.poll(() => texts(page, '.cv-inspection .device__row')).toEqual([
        'name\ngame.nsp.00',
        'format\nnsp',
        'size\n6.8 GB',
        'title id\n0100E5F6A7B80000',
        'split parts\n0',
      ]);
      await page.locator('.workspace').getByRole('button', { name: 'Split for FAT32' }).click();
      await expect.poll(() => notice(page)).toBe('splitting for FAT32');
      await page.locator('.workspace').getByRole('button', { name: 'Send to Switch' }).click();
      await expect.poll(() => notice(page)).toBe('sending to sd');
      await page.locator('.workspace').getByRole('button', { name: 'Merge parts' }).click();
      await expect.poll(() => notice(page)).toBe('merging parts');
      await out.fill(' /y/whole.nsp ');
      await page.locator('.workspace').getByRole('button', { name: 'Merge parts' }).click();
      await expect.poll(async () => (await calls()).filter(([c]) => c !== 'snapshot')).toEqual([
        ['convert_inspect', { path: '/x/game.nsp.00' }],
        ['convert_split', { path: '/x/game.nsp.00' }],
        ['jobs', {}],
        ['install_path', { path: '/x/game.nsp.00', via: null }],
        ['jobs', {}],
        ['convert_merge', { base: '/x/game.nsp', out: '/x/game.nsp' }],
        ['jobs', {}],
        ['convert_merge', { base: '/x/game.nsp', out: '/y/whole.nsp' }],
        ['jobs', {}],
      ]);

      await jobEnds(opened, 'Merge parts: done');
      expect(await path.inputValue()).toBe('  /x/game.nsp.00 ');
      expect(await out.inputValue()).toBe(' /y/whole.nsp ');
      expect(await page.locator('.cv-inspection .device__row').count()).toBe(5);

      // Spaces only: Inspect sends nothing, Split sends the empty path.
      await clearCalls();
      await path.fill('   ');
      await page.locator('.workspace').getByRole('button', { name: 'Inspect' }).click();
      await page.locator('.workspace').getByRole('button', { name: 'Split for FAT32' }).click();
      await expect.poll(() => calls()).toEqual([['convert_split', { path: '' }], ['jobs', {}]]);
      // Ends are no longer held: this split's end would replace the inspect failure's notice.
      await jobEnds(opened, 'Split for FAT32: done');

      await fail('convert_inspect', 'io: No such file or directory (os error 2)');
      await path.fill('/nope.nsp');
      await page.locator('.workspace').getByRole('button', { name: 'Inspect' }).click();
      await expect.poll(() => notice(page)).toBe('inspect failed: io: No such file or directory (os error 2)');
      expect(await page.locator('.empty__title').innerText()).toBe('Nothing inspected');
    } finally {
      await context.close();
    }
  });
});

describe('game index page', () => {
  it('searches both sources, downloads a hit, lists and gets archive files; a job end keeps source, query and results', async () => {
    const opened = await mockSection('Game Index');
    const { page, context, calls, clearCalls, hold, release } = opened;
    try {
      expect(await page.locator('.page__head .chip').innerText()).toBe('no debrid key');
      expect(await page.locator('.empty__title').innerText()).toBe('Search the game index');
      expect(await page.locator('.empty__hint').innerText()).toBe('Backend: http://127.0.0.1:3011');
      const query = page.getByRole('searchbox');
      expect(await query.getAttribute('aria-label')).toBe('Search Switch games');
      expect(await query.getAttribute('placeholder')).toBe('Search Switch games');

      await clearCalls();
      await query.fill('   ');
      await query.press('Enter');
      await page.locator('.workspace').getByRole('button', { name: 'Search', exact: true }).click();
      expect(await calls()).toEqual([]);

      await query.fill(' STAR ');
      await hold('store_search');
      await query.press('Enter');
      const busy = page.locator('.workspace').getByRole('button', { name: 'Searching...' });
      await busy.waitFor();
      expect(await busy.isDisabled()).toBe(true);
      await release('store_search');
      await expect.poll(() => texts(page, '.gi-card__title')).toEqual(['Starfall Drift']);
      expect(await page.locator('.gi-card .pg-tag').innerText()).toBe('switch');
      expect(await page.locator('.gi-card__line').innerText()).toBe('3 links - 6.8 GB - 2024');
      expect(await page.locator('.gi-card__cover').innerText()).toBe('SD');
      await page.locator('.workspace').getByRole('button', { name: 'Download', exact: true }).click();
      await expect.poll(() => notice(page)).toBe('downloading Starfall Drift');

      await page.getByRole('tab', { name: 'Internet Archive' }).click();
      expect(await query.getAttribute('aria-label')).toBe('Search archive.org');
      expect(await query.inputValue()).toBe(' STAR ');
      expect(await page.locator('.empty__title').innerText()).toBe('Search the Internet Archive');
      expect(await page.locator('.empty__hint').innerText()).toBe('Direct NSP, XCI and homebrew packs.');
      await page.locator('.workspace').getByRole('button', { name: 'Search', exact: true }).click();
      await expect.poll(() => texts(page, '.gi-item .gi-card__line')).toEqual(['14 files - 3.1 GB']);
      await page.locator('.workspace').getByRole('button', { name: 'Files', exact: true }).click();
      await expect.poll(() => texts(page, '.gi-files .pg-row')).toEqual(['switch-pack.nsp\n1.2 GB\nGet']);
      await page.locator('.workspace').getByRole('button', { name: 'Get' }).click();
      await expect.poll(() => notice(page)).toBe('downloading switch-pack.nsp');
      expect((await calls()).filter(([c]) => c !== 'snapshot')).toEqual([
        ['store_search', { query: 'STAR', limit: 20 }],
        ['store_download', { slug: 'starfall-drift' }],
        ['jobs', {}],
        ['ia_search', { query: 'STAR', rows: 15 }],
        ['ia_files', { id: 'switch-homebrew-pack' }],
        ['download_url', { url: 'https://archive.org/download/switch-homebrew-pack/switch-pack.nsp', name: 'switch-pack.nsp' }],
        ['jobs', {}],
      ]);

      await jobEnds(opened, 'switch-pack.nsp: done');
      expect(await page.getByRole('tab', { name: 'Internet Archive' }).getAttribute('aria-selected')).toBe('true');
      expect(await query.inputValue()).toBe(' STAR ');
      expect(await texts(page, '.gi-files .pg-row__name')).toEqual(['switch-pack.nsp']);
      await page.getByRole('tab', { name: 'Game index' }).click();
      expect(await texts(page, '.gi-card__title')).toEqual(['Starfall Drift']);
    } finally {
      await context.close();
    }
  });
});

describe('homebrew page', () => {
  it('lists the catalog, installs a tool, refreshes from GitHub; a failure leaves "No catalog"', async () => {
    const { page, context, calls, clearCalls, hold, release } = await mockSection('Homebrew');
    try {
      await page.locator('.hb-card').first().waitFor();
      expect(await texts(page, '.hb-card__name')).toEqual(['Homebrew App Store', 'ftpd', 'sys-con', 'NX-Shell', 'DBI', 'Awoo Installer']);
      const ftpd = page.locator('.hb-card', { hasText: 'mtheall/ftpd' });
      expect(await ftpd.locator('.pg-tag').innerText()).toBe('tool');
      expect(await ftpd.locator('.hb-card__repo').innerText()).toBe('mtheall/ftpd');
      expect(await ftpd.locator('.hb-card__release').innerText()).toBe('v3.2.0 - 2.0 MB');
      expect(await page.locator('.page > .card .pg-note').innerText()).toBe(
        'NROs are pushed to /switch on the SD card (MTP first, FTP as the fallback), so they appear in the homebrew menu. sys-con is the one the virtual pad needs; DBI and Awoo are the two installers the USB paths talk to.',
      );
      expect(named(await calls(), 'homebrew_catalog')).toEqual([['homebrew_catalog', { refresh: false }]]);

      await clearCalls();
      await ftpd.getByRole('button', { name: 'Install' }).click();
      await expect.poll(() => notice(page)).toBe('installing ftpd to /switch');
      expect((await calls())[0]).toEqual(['homebrew_install', { id: 'ftpd' }]);

      await clearCalls();
      await hold('homebrew_catalog');
      await page.locator('.workspace').getByRole('button', { name: 'Refresh', exact: true }).click();
      const busy = page.locator('.workspace').getByRole('button', { name: 'Checking GitHub...' });
      await busy.waitFor();
      expect(await busy.isDisabled()).toBe(true);
      await release('homebrew_catalog');
      await page.locator('.workspace').getByRole('button', { name: 'Refresh', exact: true }).waitFor();
      expect(named(await calls(), 'homebrew_catalog')).toContainEqual(['homebrew_catalog', { refresh: true }]);
    } finally {
      await context.close();
    }

    const failing = await openMockPage(started.browser, started.server, { failures: { homebrew_catalog: 'GitHub: rate limited' } });
    try {
      await failing.page.locator('.rail__item[title^="Homebrew "]').click();
      await expect.poll(() => notice(failing.page)).toBe('catalog: GitHub: rate limited');
      expect(await failing.page.locator('.empty__title').innerText()).toBe('No catalog');
    } finally {
      await failing.context.close();
    }
  });
});
