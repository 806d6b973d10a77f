// Canned state of the browser-only mock back end: one console on the LAN, reachable over MTP
// and FTP, with a few titles, packages and homebrew tools. Nothing here is ever saved.

import type {
  CatalogEntry,
  Config,
  DoctorCheck,
  FileEntry,
  GameHit,
  Host,
  IaFile,
  IaItem,
  Job,
  LibraryEntry,
  ProbeReport,
  StorageEntry,
} from '../types';

const GiB = 1024 ** 3;
const MiB = 1024 ** 2;

export const DEMO_FOLDER = '/home/demo/Downloads/quorvex-switch';
const CONSOLE_ADDR = '192.168.1.42';
const SERIAL = 'XAW70012345678';

export function cannedHost(): Host {
  return { id: `${CONSOLE_ADDR}:5000`, name: 'Living room Switch', addr: CONSOLE_ADDR, ftp_port: 5000, ftp_user: 'anonymous', ftp_pass: '' };
}

export function cannedConfig(): Config {
  const host = cannedHost();
  return {
    hosts: [host],
    active_host: host.id,
    mtp_serial: '',
    install_target: 'sd',
    syscon_addr: CONSOLE_ADDR,
    syscon_port: 56789,
    download_dir: DEMO_FOLDER,
    rd_api_key: '',
    tb_api_key: '',
    gamesearch_base: 'http://127.0.0.1:3011',
    covers_base: 'https://covers.example.com',
    aria2_path: '',
    split_bytes: 4095 * MiB,
    mcp_port: 3939,
    mcp_enabled: true,
    auto_install: true,
    pad_release_first: true,
  };
}

function storage(
  id: number,
  description: string,
  kind: StorageEntry['kind'],
  freeGiB: number,
  totalGiB: number,
  writable: boolean,
): StorageEntry {
  return { id, description, kind, free_bytes: freeGiB * GiB, total_bytes: totalGiB * GiB, writable };
}

export function cannedStorages(): StorageEntry[] {
  return [
    storage(1, 'SD Card', 'sd', 187, 238, true),
    storage(2, 'NAND USER', 'nand_user', 20, 26, true),
    storage(3, 'NAND SYSTEM', 'nand_system', 2, 3, false),
    storage(4, 'Installed games', 'installed', 0, 0, false),
    storage(5, 'SD install', 'sd_install', 187, 238, true),
    storage(6, 'NAND install', 'nand_install', 20, 26, true),
    storage(7, 'Saves', 'saves', 0, 0, false),
    storage(8, 'Album', 'album', 0, 0, false),
  ];
}

export function cannedProbe(): ProbeReport {
  return {
    mtp_ok: true,
    mtp_serial: SERIAL,
    mtp_product: 'Nintendo Switch',
    storages: cannedStorages(),
    tinfoil_ok: false,
    ftp_ok: true,
    ftp_ms: 9,
    syscon_ok: true,
    message: '',
  };
}

export function cannedDoctor(): DoctorCheck[] {
  return [
    { name: 'MTP responder', ok: true, detail: `Nintendo Switch (8 storages) - serial ${SERIAL}` },
    { name: 'install storage', ok: true, detail: 'SD install / NAND install visible over MTP' },
    { name: 'Tinfoil USB', ok: false, detail: 'optional: open a Tinfoil-family installer and pick USB' },
    { name: 'FTP host', ok: true, detail: '9 ms' },
    { name: 'sys-con pad', ok: true, detail: `${CONSOLE_ADDR}:56789` },
    { name: 'Download folder', ok: true, detail: DEMO_FOLDER },
    { name: 'aria2c', ok: true, detail: '/usr/bin/aria2c' },
    { name: 'Debrid', ok: false, detail: 'optional: keys unlock debrid download links' },
    { name: 'MCP server', ok: true, detail: 'http://127.0.0.1:3939/mcp' },
  ];
}

const INSTALLED: [string, string, number][] = [
  ['Lantern Hollow', '0100A1B2C3D40000', 6.2],
  ['Skyward Relay', '0100B2C3D4E50000', 13.8],
  ['Pixel Harbor', '0100C3D4E5F60000', 1.4],
  ['Tidebound Tactics', '0100D4E5F6A70000', 4.9],
];

export function cannedInstalled(): LibraryEntry[] {
  return INSTALLED.map(([name, title_id, gib]) => ({
    name,
    title_id,
    size: Math.round(gib * GiB),
    kind: 'installed',
    format: 'nsp',
    location: 'Installed games',
    path: `/${name}.nsp`,
    cover: null,
  }));
}

export function cannedPackages(): LibraryEntry[] {
  return [
    {
      name: 'Starfall Drift',
      title_id: '0100E5F6A7B80000',
      size: Math.round(6.8 * GiB),
      kind: 'package',
      format: 'nsp',
      location: 'local',
      path: `${DEMO_FOLDER}/Starfall Drift.nsp`,
      cover: null,
    },
    {
      name: 'Moss Garden Deluxe',
      title_id: '0100F6A7B8C90000',
      size: Math.round(2.3 * GiB),
      kind: 'package',
      format: 'nsz',
      location: 'local',
      path: `${DEMO_FOLDER}/Moss Garden Deluxe.nsz`,
      cover: null,
    },
  ];
}

function dir(parent: string, name: string): FileEntry {
  return { name, path: `${parent === '/' ? '' : parent}/${name}`, is_dir: true, size: 0 };
}

function file(parent: string, name: string, size: number): FileEntry {
  return { name, path: `${parent === '/' ? '' : parent}/${name}`, is_dir: false, size };
}

/** Console folder listings by "{storage kind}:{folder}". */
export function cannedListings(): Record<string, FileEntry[]> {
  return {
    'sd:/': [dir('/', 'atmosphere'), dir('/', 'Nintendo'), dir('/', 'switch')],
    'sd:/switch': [
      file('/switch', 'DBI.nro', 7 * MiB),
      file('/switch', 'ftpd.nro', 2 * MiB),
      file('/switch', 'NX-Shell.nro', 9 * MiB),
    ],
    'installed:/': cannedInstalled().map((t) => file('/', `${t.name}.nsp`, t.size)),
    'saves:/': [dir('/', 'Lantern Hollow')],
    'album:/': [dir('/', '2026')],
    'sd_install:/': [],
    'nand_install:/': [],
  };
}

function entry(
  id: string,
  name: string,
  description: string,
  category: string,
  repo: string,
  asset: string,
  tag: string,
  sizeBytes: number,
): CatalogEntry {
  return {
    id,
    name,
    description,
    category,
    repo,
    asset,
    latest_tag: tag,
    nro_url: `https://github.com/${repo}/releases/download/${tag}/${asset}`,
    published_at: '2026-10-02T18:24:11Z',
    size_bytes: sizeBytes,
  };
}

export function cannedCatalog(): CatalogEntry[] {
  return [
    entry('hb-appstore', 'Homebrew App Store', 'Browse and install homebrew from the console itself.', 'store', 'fortheusers/hb-appstore', 'appstore.nro', '2.3.2', 5_912_320),
    entry('ftpd', 'ftpd', "Minimal FTP server for the SD card. The app's FTP transport talks to this.", 'tool', 'mtheall/ftpd', 'ftpd.nro', 'v3.2.0', 2_097_152),
    entry('sys-con', 'sys-con', "USB and network controller support. Set network_controller=1 to use the app's virtual pad.", 'system', 'cathery/sys-con', 'sys-con.nro', 'v0.6.5', 1_310_720),
    entry('nx-shell', 'NX-Shell', 'File manager with copy, move, delete and archive support.', 'tool', 'joel16/NX-Shell', 'NX-Shell.nro', '4.01', 9_437_184),
    entry('dbi', 'DBI', "Installer and MTP responder. Its MTP mode is the app's primary USB transport.", 'installer', 'rashevskyv/dbi', 'DBI.nro', '722', 7_340_032),
    entry('awoo', 'Awoo Installer', 'Installs NSP, NSZ, XCI and XCZ over USB or the LAN.', 'installer', 'Huntereb/Awoo-Installer', 'Awoo-Installer.nro', '1.3.4', 3_145_728),
  ];
}

function hit(slug: string, title: string, rating: number, released: string, links: number, size: number): GameHit {
  return {
    id: slug,
    gameSlug: slug,
    title,
    platform: 'switch',
    source: 'mock',
    host: 'torrent',
    url: `magnet:?xt=urn:btih:${slug}`,
    linkType: 'torrent',
    supportedBy: ['realdebrid', 'torbox'],
    rawgCover: null,
    cover: null,
    rawgRating: rating,
    rawgReleased: released,
    linkCount: links,
    size,
  };
}

export function cannedHits(): GameHit[] {
  return [
    hit('starfall-drift', 'Starfall Drift', 4.3, '2024-03-14', 3, Math.round(6.8 * GiB)),
    hit('lantern-hollow', 'Lantern Hollow', 4.6, '2023-09-21', 2, Math.round(6.2 * GiB)),
  ];
}

export function cannedIaItem(): IaItem {
  return { id: 'switch-homebrew-pack', title: 'Switch homebrew pack', files_count: 14, size_bytes: Math.round(3.1 * GiB) };
}

export function cannedIaFile(): IaFile {
  return {
    name: 'switch-pack.nsp',
    size_bytes: Math.round(1.2 * GiB),
    url: 'https://archive.org/download/switch-homebrew-pack/switch-pack.nsp',
  };
}

export function cannedJobs(): Job[] {
  return [
    {
      id: 2,
      kind: 'download',
      label: 'Starfall Drift.nsp',
      state: 'done',
      done_bytes: Math.round(6.8 * GiB),
      total_bytes: Math.round(6.8 * GiB),
      message: `saved to ${DEMO_FOLDER}`,
      started_at: 1_797_000_000,
      finished_at: 1_797_000_412,
    },
    {
      id: 1,
      kind: 'homebrew',
      label: 'homebrew ftpd',
      state: 'done',
      done_bytes: 2_097_152,
      total_bytes: 2_097_152,
      message: 'sent to /switch over MTP',
      started_at: 1_796_999_800,
      finished_at: 1_796_999_803,
    },
  ];
}

/** Local folder entries answered for any folder: two folders and one package. */
export function cannedLocalEntries(folder: string): FileEntry[] {
  const base = folder.replace(/\/+$/, '');
  return [
    { name: 'dumps', path: `${base}/dumps`, is_dir: true, size: 0 },
    { name: 'updates', path: `${base}/updates`, is_dir: true, size: 0 },
    { name: 'Starfall Drift.nsp', path: `${base}/Starfall Drift.nsp`, is_dir: false, size: Math.round(6.8 * GiB) },
  ];
}
