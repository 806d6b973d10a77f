// Canned replies for the library, downloads, files, convert, game index and homebrew pages.

import type { AppSnapshot, CatalogEntry, FileEntry, GameHit, LibraryEntry } from '../../src/types';
import { snapshot, status } from '../fixtures';

const GiB = 1024 ** 3;
const MiB = 1024 ** 2;
export const LONG = 'The Legend of Zelda Tears of the Kingdom Collectors Edition with a Very Long Name';

export function consoleSnap(fields: Partial<AppSnapshot> = {}): AppSnapshot {
  const snap = snapshot({
    status: status({
      mtp_ok: true,
      mtp_product: 'Nintendo Switch',
      storages: [
        { id: 1, description: 'SD Card', kind: 'sd', free_bytes: 187 * GiB, total_bytes: 238 * GiB, writable: true },
        { id: 2, description: 'NAND USER', kind: 'nand_user', free_bytes: 20 * GiB, total_bytes: 26 * GiB, writable: true },
        { id: 4, description: 'Installed games', kind: 'installed', free_bytes: 0, total_bytes: 0, writable: false },
      ],
    }),
    ...fields,
  });
  snap.config.download_dir = '/home/u/Downloads/quorvex-switch';
  snap.config.covers_base = 'https://tinfoil.media';
  return snap;
}

export function title(name: string, fields: Partial<LibraryEntry> = {}): LibraryEntry {
  return {
    name,
    title_id: '0100000000010000',
    size: 5.6 * GiB,
    kind: 'installed',
    format: 'nsp',
    location: 'Installed games',
    path: `/${name}.nsp`,
    cover: null,
    ...fields,
  };
}

export const INSTALLED: LibraryEntry[] = [
  title('Animal Crossing New Horizons'),
  title(LONG, { title_id: '0100F2C0115B6000' }),
  title('Mario Kart 8 Deluxe', { size: 7.1 * GiB }),
  title('Super Mario Odyssey', { title_id: null }),
  title('Metroid Dread', { format: 'xci' }),
];

export const LOCAL: LibraryEntry[] = [
  title('Celeste', { kind: 'package', location: 'local', path: '/home/u/Downloads/quorvex-switch/Celeste.nsp' }),
  title('Hades', { kind: 'package', location: 'local', format: 'nsz', title_id: null, path: '/home/u/Downloads/quorvex-switch/Hades.nsz' }),
];

export function file(dir: string, name: string, is_dir = false, size = 0): FileEntry {
  return { name, path: `${dir === '/' ? '' : dir}/${name}`, is_dir, size };
}

export const DOWNLOADS: FileEntry[] = [
  file('/home/u/Downloads/quorvex-switch', 'parts', true),
  file('/home/u/Downloads/quorvex-switch', 'Celeste.nsp', false, 1.2 * GiB),
  file('/home/u/Downloads/quorvex-switch', `${LONG}.nsp`, false, 14.3 * GiB),
  file('/home/u/Downloads/quorvex-switch', 'ftpd.nro', false, 1.6 * MiB),
];

export const HITS: GameHit[] = [
  hit('1', 'metroid-dread', 'Metroid Dread', { linkCount: 6, rawgReleased: '2021-10-08', size: 4.4 * GiB }),
  hit('2', 'zelda-botw', 'The Legend of Zelda Breath of the Wild', { linkCount: 6, rawgReleased: '2017-04-28', platform: '' }),
];

export function hit(id: string, gameSlug: string, title: string, fields: Partial<GameHit> = {}): GameHit {
  return {
    id,
    gameSlug,
    title,
    platform: 'switch',
    source: 'index',
    host: '',
    url: '',
    linkType: 'torrent',
    supportedBy: ['rd'],
    rawgCover: null,
    cover: null,
    rawgRating: 4.5,
    rawgReleased: null,
    linkCount: 0,
    size: 0,
    ...fields,
  };
}

export const CATALOG: CatalogEntry[] = [
  brew('dbi', 'DBI', 'installer', 'v658', 'https://example.invalid/DBI.nro'),
  brew('ftpd', 'ftpd', 'network', 'v3.2.0', 'https://example.invalid/ftpd.nro'),
  brew('sys-con', 'sys-con', 'sysmodule', null, null),
];

function brew(id: string, name: string, category: string, latest_tag: string | null, nro_url: string | null): CatalogEntry {
  return {
    id,
    name,
    description: `${name} for the console: a tool the companion can install into /switch.`,
    category,
    repo: `someone/${id}`,
    asset: `${id}.nro`,
    latest_tag,
    nro_url,
    published_at: null,
    size_bytes: nro_url ? 2.5 * MiB : 0,
  };
}
