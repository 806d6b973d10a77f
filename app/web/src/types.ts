// Records as the back end writes them. Keys are the wire names.

export interface Host {
  id: string;
  name: string;
  addr: string;
  ftp_port: number;
  ftp_user: string;
  ftp_pass?: string;
}

export type InstallTarget = 'sd' | 'nand' | 'tinfoil' | 'network';

export interface Config {
  hosts: Host[];
  active_host: string | null;
  mtp_serial: string;
  install_target: InstallTarget;
  syscon_addr: string;
  syscon_port: number;
  download_dir: string;
  rd_api_key: string;
  tb_api_key: string;
  gamesearch_base: string;
  covers_base: string;
  aria2_path: string;
  split_bytes: number;
  mcp_port: number;
  mcp_enabled: boolean;
  auto_install: boolean;
  pad_release_first: boolean;
}

export type StorageKind =
  | 'sd'
  | 'nand_user'
  | 'nand_system'
  | 'sd_install'
  | 'nand_install'
  | 'installed'
  | 'saves'
  | 'album'
  | 'gamecard'
  | 'other';

export interface StorageEntry {
  id: number;
  description: string;
  kind: StorageKind;
  free_bytes: number;
  total_bytes: number;
  writable: boolean;
}

export interface ProbeReport {
  mtp_ok: boolean;
  mtp_serial: string | null;
  mtp_product: string | null;
  storages: StorageEntry[];
  tinfoil_ok: boolean;
  ftp_ok: boolean;
  ftp_ms: number | null;
  syscon_ok: boolean;
  message: string;
}

export interface DoctorCheck {
  name: string;
  ok: boolean;
  detail: string;
}

export type JobState = 'running' | 'done' | 'failed' | 'cancelled';

export interface Job {
  id: number;
  kind: string;
  label: string;
  state: JobState;
  done_bytes: number;
  total_bytes: number;
  message: string;
  started_at: number;
  finished_at: number | null;
}

/** Payload of "job://progress". */
export interface JobProgress {
  done: number;
  id: number;
  total: number;
}

/** What start-up could not read of config.json; the keys named took their defaults, except
 * mcp_enabled, which is false then, as it is when the whole file is unreadable ("hosts[i]":
 * a host left out). */
export interface ConfigReset {
  whole_file: boolean;
  error: string;
  reset: { key: string; error: string }[];
  copy: string | null;
}

export interface AppSnapshot {
  hosts: Host[];
  active: string | null;
  config: Config;
  status: ProbeReport;
  doctor?: DoctorCheck[];
  jobs: Job[];
  mcp_port: number;
  mcp_enabled: boolean;
  config_reset?: ConfigReset | null;
}

export interface FileEntry {
  name: string;
  path: string;
  is_dir: boolean;
  size: number;
}

export type PackageFormat = 'nsp' | 'xci' | 'nsz' | 'xcz' | 'nro' | 'unknown';

export interface LibraryEntry {
  name: string;
  title_id: string | null;
  size: number;
  kind: 'installed' | 'package' | 'homebrew';
  format: PackageFormat;
  location: string;
  path: string;
  cover: string | null;
}

export interface PackageInfo {
  path: string;
  name: string;
  size: number;
  format: PackageFormat;
  title_id: string | null;
  parts: number;
  is_part: boolean;
}

export interface CatalogEntry {
  id: string;
  name: string;
  description: string;
  category: string;
  repo: string;
  asset: string;
  latest_tag: string | null;
  nro_url: string | null;
  published_at: string | null;
  size_bytes: number;
}

export interface GameLink {
  id: string;
  host: string;
  url: string;
  linkType: string;
  supportedBy: string[];
}

export interface GameHit {
  id: string;
  gameSlug: string;
  title: string;
  platform: string;
  source: string;
  host: string;
  url: string;
  linkType: string;
  supportedBy: string[];
  rawgCover: string | null;
  cover: string | null;
  rawgRating: number | null;
  rawgReleased: string | null;
  linkCount: number;
  size: number | null;
  links?: GameLink[];
}

export interface IaItem {
  id: string;
  title: string;
  files_count: number;
  size_bytes: number;
}

export interface IaFile {
  name: string;
  size_bytes: number;
  url: string;
}

export interface TinfoilConsole {
  product: string;
  serial: string;
}

/** A stick position: x and y from -1 to 1. */
export type Stick = [number, number];
