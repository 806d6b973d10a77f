// The pure rules of the Library, Downloads, Files, Convert, Game Index and Homebrew pages.

import { describe, expect, it } from 'vitest';
import { hitLine, hasDebrid, releaseLine, archiveLine, indexHint } from '../../src/pages/game-index';
import {
  countText,
  downloadFiles,
  downloadsHint,
  filterTitles,
  initialSource,
  libraryEmpty,
  targetWording,
  tileLine,
} from '../../src/pages/library';
import { inspectionRows, overwriteQuestion, splitMiB, storageOptions } from '../../src/pages/convert';
import { mergeArgs, mergeBase, upPath } from '../../src/pages/paths';
import { RequestGate } from '../../src/requestGate';
import { gridWindow } from '../../src/widgets/VirtualGrid';
import type { CatalogEntry, FileEntry, GameHit, LibraryEntry, PackageInfo } from '../../src/types';
import { snapshot, status } from '../fixtures';

const GiB = 1024 ** 3;

function title(name: string, fields: Partial<LibraryEntry> = {}): LibraryEntry {
  return { name, title_id: null, size: 0, kind: 'package', format: 'nsp', location: 'local', path: `/d/${name}`, cover: null, ...fields };
}

function entry(name: string, is_dir: boolean, size = 0): FileEntry {
  return { name, path: `/d/${name}`, is_dir, size };
}

describe('paths', () => {
  it.each([
    ['/home/user', '/home'],
    ['/home', '/'],
    ['/', '/'],
    ['', '/'],
    ['/switch/ftpd', '/switch'],
    ['/a/b/c.nsp', '/a/b'],
  ])('Up from %j gives %j', (from, to) => {
    expect(upPath(from)).toBe(to);
  });

  it.each([
    ['/x/game.nsp.00', '/x/game.nsp'],
    ['/x/game.nsp.117', '/x/game.nsp'],
    ['/x/game.nsp', '/x/game.nsp'],
    ['/x/game.00.nsp', '/x/game.00.nsp'],
    ['/x/game.', '/x/game.'],
    ['/x/part7', '/x/part7'],
  ])('merge base of %j is %j', (path, base) => {
    expect(mergeBase(path)).toBe(base);
  });

  it('merge sends the trimmed base, and the output field or that base as out', () => {
    expect(mergeArgs('  /x/game.nsp.00 ', '')).toEqual({ base: '/x/game.nsp', out: '/x/game.nsp' });
    expect(mergeArgs('/x/game.nsp', '   ')).toEqual({ base: '/x/game.nsp', out: '/x/game.nsp' });
    expect(mergeArgs('/x/game.xci.03', ' /y/whole.xci ')).toEqual({ base: '/x/game.xci', out: '/y/whole.xci' });
  });
});

describe('library', () => {
  const items = [title('Super Mario Odyssey'), title('The Legend of Zelda'), title('Mario Kart 8 Deluxe')];

  it('filters by name ignoring case and surrounding blanks, in reply order', () => {
    expect(filterTitles(items, 'MARIO').map((t) => t.name)).toEqual(['Super Mario Odyssey', 'Mario Kart 8 Deluxe']);
    expect(filterTitles(items, '  zelda ').map((t) => t.name)).toEqual(['The Legend of Zelda']);
    expect(filterTitles(items, '   ')).toEqual(items);
    expect(filterTitles(items, '')).toEqual(items);
    expect(filterTitles(items, 'metroid')).toEqual([]);
    // Inner blanks are part of the text looked for.
    expect(filterTitles(items, 'mario  kart')).toEqual([]);
  });

  it.each([
    [0, '0 titles'],
    [1, '1 title'],
    [2, '2 titles'],
    [2000, '2000 titles'],
  ])('count %i reads %j', (n, text) => {
    expect(countText(n)).toBe(text);
  });

  it('size line: upper-cased format and size, title id at the right or nothing', () => {
    expect(tileLine(title('a', { format: 'nsz', size: 4 * GiB, title_id: '0100000000010000' }))).toEqual({
      left: 'NSZ - 4.0 GB',
      right: '0100000000010000',
    });
    expect(tileLine(title('b', { format: 'xci', size: 512 }))).toEqual({ left: 'XCI - 512 B', right: '' });
  });

  it('opens on Installed only while MTP answers; empty states by source and loading', () => {
    expect(initialSource(snapshot({ status: status({ mtp_ok: true }) }))).toBe('installed');
    expect(initialSource(snapshot())).toBe('local');
    expect(libraryEmpty('installed', false)).toEqual({
      title: 'Nothing installed',
      hint: 'Start the MTP responder, or switch to Local.',
    });
    expect(libraryEmpty('local', false)).toEqual({
      title: 'No local packages',
      hint: 'Download a game or drop an NSP in the download folder.',
    });
    expect(libraryEmpty('local', true).title).toBe('Loading...');
  });
});

describe('downloads', () => {
  it('keeps files only, in reply order', () => {
    const list = [entry('sub', true), entry('b.nsp', false, 3), entry('a.xci', false, 2)];
    expect(downloadFiles(list).map((e) => e.name)).toEqual(['b.nsp', 'a.xci']);
    expect(downloadFiles([entry('only', true)])).toEqual([]);
  });

  it('names the download folder, or the default one when unset', () => {
    const snap = snapshot();
    expect(downloadsHint(snap.config)).toBe('Downloads land in Downloads/quorvex-switch.');
    expect(downloadsHint({ ...snap.config, download_dir: '/srv/dl' })).toBe('Downloads land in /srv/dl.');
  });

  it.each([
    ['sd', 'SD install (MTP)'],
    ['nand', 'NAND install (MTP)'],
    ['tinfoil', 'Tinfoil USB'],
    ['network', 'network install'],
    ['other', 'network install'],
  ])('install target %s reads %j', (target, wording) => {
    expect(targetWording(target)).toBe(wording);
  });
});

describe('files and convert', () => {
  it('asks before replacing a local file of exactly that name, never for a folder', () => {
    const local = [entry('saves', true), entry('game.nsp', false, 10)];
    expect(overwriteQuestion(local, 'game.nsp', '/dl')).toEqual({
      question: 'game.nsp already exists in /dl.',
      detail: 'Overwrite it?',
    });
    expect(overwriteQuestion(local, 'saves', '/dl')).toBeNull();
    expect(overwriteQuestion(local, 'GAME.nsp', '/dl')).toBeNull();
    expect(overwriteQuestion([], 'game.nsp', '/dl')).toBeNull();
  });

  it('storage options by kind, or the SD card alone', () => {
    expect(storageOptions([])).toEqual([{ value: 'sd', label: 'SD card' }]);
    expect(
      storageOptions([
        { id: 2, description: 'SD Card', kind: 'sd', free_bytes: 0, total_bytes: 0, writable: true },
        { id: 1, description: 'NAND USER', kind: 'nand_user', free_bytes: 0, total_bytes: 0, writable: true },
      ]),
    ).toEqual([
      { value: 'sd', label: 'SD Card' },
      { value: 'nand_user', label: 'NAND USER' },
    ]);
  });

  const info = (fields: Partial<PackageInfo>): PackageInfo => ({
    path: '/x/g.nsp',
    name: 'g.nsp',
    size: 1536,
    format: 'nsp',
    title_id: null,
    parts: 0,
    is_part: false,
    ...fields,
  });

  it.each([
    [{ parts: 3 }, '3'],
    [{ parts: 0, is_part: true }, 'part'],
    [{ parts: 0, is_part: false }, '0'],
  ])('split parts of %j read %j', (fields, text) => {
    expect(inspectionRows(info(fields))).toContainEqual(['split parts', text]);
  });

  it('inspection rows in order, "-" for a missing title id', () => {
    expect(inspectionRows(info({}))).toEqual([
      ['name', 'g.nsp'],
      ['format', 'nsp'],
      ['size', '1.5 KB'],
      ['title id', '-'],
      ['split parts', '0'],
    ]);
    expect(inspectionRows(info({ title_id: '01007EF00011E000' }))[3]).toEqual(['title id', '01007EF00011E000']);
  });

  it.each([
    [4293918720, 4095],
    [4294967295, 4096],
    [1048576 * 1.5, 2],
    [0, 0],
  ])('split size %i bytes reads %i MiB', (bytes, mib) => {
    expect(splitMiB(bytes)).toBe(mib);
  });
});

describe('game index and homebrew', () => {
  const hit = (fields: Partial<GameHit>): GameHit => ({
    id: '1',
    gameSlug: 'g',
    title: 'G',
    platform: 'switch',
    source: '',
    host: '',
    url: '',
    linkType: 'torrent',
    supportedBy: [],
    rawgCover: null,
    cover: null,
    rawgRating: null,
    rawgReleased: null,
    linkCount: 0,
    size: null,
    ...fields,
  });

  it.each([
    [{ linkCount: 6, rawgReleased: '2017-04-28', size: 0 }, '6 links - 2017'],
    [{ linkCount: 6, rawgReleased: '2017-04-28', size: null }, '6 links - 2017'],
    [{ linkCount: 2, size: 4 * GiB }, '2 links - 4.0 GB'],
    [{ linkCount: 1, size: 1536, rawgReleased: '2020-01-01' }, '1 links - 1.5 KB - 2020'],
    [{ linkCount: 0 }, '0 links'],
  ])('hit %j reads %j', (fields, line) => {
    expect(hitLine(hit(fields))).toBe(line);
  });

  it('archive line and index hint', () => {
    expect(archiveLine({ id: 'x', title: 'X', files_count: 14, size_bytes: 3 * GiB })).toBe('14 files - 3.0 GB');
    const config = snapshot().config;
    expect(indexHint(config)).toBe('Backend: http://127.0.0.1:3011');
    expect(indexHint({ ...config, gamesearch_base: '' })).toBe('Set the game index backend in Settings.');
  });

  it('debrid counts any key that is not empty, spaces too', () => {
    const config = snapshot().config;
    expect(hasDebrid(config)).toBe(false);
    expect(hasDebrid({ ...config, rd_api_key: ' ' })).toBe(true);
    expect(hasDebrid({ ...config, tb_api_key: 'k' })).toBe(true);
  });

  it('release line: tag or "no release", size only when not 0', () => {
    const e = (latest_tag: string | null, size_bytes: number) => ({ latest_tag, size_bytes }) as CatalogEntry;
    expect(releaseLine(e('v1.2', 1536))).toBe('v1.2 - 1.5 KB');
    expect(releaseLine(e(null, 0))).toBe('no release');
    expect(releaseLine(e('v3', 0))).toBe('v3');
  });
});

describe('RequestGate', () => {
  it('only the newest request is current', () => {
    const gate = new RequestGate();
    const first = gate.begin();
    expect(gate.isCurrent(first)).toBe(true);
    const second = gate.begin();
    expect(gate.isCurrent(first)).toBe(false);
    expect(gate.isCurrent(second)).toBe(true);
  });
});

describe('gridWindow', () => {
  // Rows of a 884 px wide grid: 4 columns of 210.5 px, square covers and 100 px below: 311 px rows.
  it.each([
    ['top of 2000', 2000, 0, { columns: 4, rowHeight: 311, first: 0, last: 4, total: 500 * 325 - 14 }],
    ['deep in 2000', 2000, 10000, { columns: 4, rowHeight: 311, first: 28, last: 35, total: 500 * 325 - 14 }],
    ['past the end', 10, 5000, { columns: 4, rowHeight: 311, first: 13, last: 13, total: 3 * 325 - 14 }],
    ['empty', 0, 0, { columns: 4, rowHeight: 311, first: 0, last: 0, total: 0 }],
  ])('%s', (_, count, top, expected) => {
    expect(gridWindow(884, count, top, 600, 190, 14, 100)).toEqual(expected);
  });

  it('keeps one column when narrower than one', () => {
    expect(gridWindow(0, 5, 0, 600, 190, 14, 100).columns).toBe(1);
    expect(gridWindow(393, 5, 0, 600, 190, 14, 100).columns).toBe(1);
    expect(gridWindow(394, 5, 0, 600, 190, 14, 100).columns).toBe(2);
  });
});
