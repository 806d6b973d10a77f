// The command client: one method per back-end command, with the exact argument keys
// the back end decodes (`localDir` is the one camel-case key).

import { invoke } from './bridge';
import type {
  AppSnapshot,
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
  PackageInfo,
  ProbeReport,
  StorageEntry,
  Stick,
  TinfoilConsole,
} from './types';

type JobId = number;

const jobStartListeners = new Set<(id: JobId) => void>();

/** Calls listener with the id that each job-starting command answers with, before the caller
 * sees it. Gives the function that stops the calls. */
export function onJobStarted(listener: (id: JobId) => void): () => void {
  jobStartListeners.add(listener);
  return () => void jobStartListeners.delete(listener);
}

function startJob(cmd: string, args: Record<string, unknown>): Promise<JobId> {
  return invoke<JobId>(cmd, args).then((id) => {
    for (const listener of jobStartListeners) listener(id);
    return id;
  });
}

export const api = {
  snapshot: () => invoke<AppSnapshot>('snapshot'),
  probe: () => invoke<ProbeReport>('probe'),
  discover: (subnet: string, port: number) => invoke<Host[]>('discover', { subnet, port }),
  hostAdd: (host: Host) => invoke<Config>('host_add', { host }),
  hostRemove: (id: string) => invoke<Config>('host_remove', { id }),
  hostSetActive: (id: string) => invoke<Config>('host_set_active', { id }),
  storages: () => invoke<StorageEntry[]>('storages'),
  library: (source: string) => invoke<LibraryEntry[]>('library', { source }),
  listStorage: (storage: string, path: string) => invoke<FileEntry[]>('list_storage', { storage, path }),
  storageMkdir: (storage: string, path: string) => invoke<null>('storage_mkdir', { storage, path }),
  storageDelete: (storage: string, path: string) => invoke<null>('storage_delete', { storage, path }),
  uploadLocal: (local: string, storage: string, dir: string) =>
    startJob('upload_local', { local, storage, dir }),
  downloadRemote: (storage: string, path: string, localDir: string) =>
    startJob('download_remote', { storage, path, localDir }),
  installPath: (path: string, via?: string | null) => startJob('install_path', { path, via: via ?? null }),
  tinfoilAttached: () => invoke<TinfoilConsole | null>('tinfoil_attached'),
  padSet: (addr: string, port: number, buttons: string[], left?: Stick | null, right?: Stick | null) =>
    invoke<null>('pad_set', { addr, port, buttons, left: left ?? null, right: right ?? null }),
  padRelease: (addr: string, port: number) => invoke<null>('pad_release', { addr, port }),
  homebrewCatalog: (refresh: boolean) => invoke<CatalogEntry[]>('homebrew_catalog', { refresh }),
  homebrewInstall: (id: string) => startJob('homebrew_install', { id }),
  storeSearch: (query: string, limit = 20) => invoke<GameHit[]>('store_search', { query, limit }),
  iaSearch: (query: string, rows = 15) => invoke<IaItem[]>('ia_search', { query, rows }),
  iaFiles: (id: string) => invoke<IaFile[]>('ia_files', { id }),
  storeDownload: (slug: string) => startJob('store_download', { slug }),
  downloadUrl: (url: string, name: string) => startJob('download_url', { url, name }),
  downloadsList: () => invoke<FileEntry[]>('downloads_list'),
  downloadOpen: (path: string) => invoke<null>('download_open', { path }),
  downloadDelete: (path: string) => invoke<null>('download_delete', { path }),
  downloadPush: (path: string) => startJob('download_push', { path }),
  localRoot: () => invoke<string>('local_root'),
  fmLocal: (dir: string) => invoke<FileEntry[]>('fm_local', { dir }),
  fmMkdir: (dir: string) => invoke<null>('fm_mkdir', { dir }),
  fmDelete: (path: string) => invoke<null>('fm_delete', { path }),
  convertInspect: (path: string) => invoke<PackageInfo>('convert_inspect', { path }),
  convertSplit: (path: string) => startJob('convert_split', { path }),
  convertMerge: (base: string, out: string) => startJob('convert_merge', { base, out }),
  configGet: () => invoke<Config>('config_get'),
  configSet: (patch: Partial<Config> | Record<string, unknown>) => invoke<Config>('config_set', { patch }),
  doctorRun: () => invoke<DoctorCheck[]>('doctor_run'),
  jobs: () => invoke<Job[]>('jobs'),
  jobCancel: (id: number) => invoke<boolean>('job_cancel', { id }),
  jobsClear: () => invoke<null>('jobs_clear'),
  mcpInfo: () => invoke<[boolean, number]>('mcp_info'),
  openDataDir: () => invoke<null>('open_data_dir'),
  reveal: (path: string) => invoke<null>('reveal', { path }),
};

export type Api = typeof api;
