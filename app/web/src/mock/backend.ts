// The mock back end's commands: answers from the canned state, a few commands that change it,
// and fake jobs that run for 1.2 s and announce their start and end as "job://job".

import type { AppSnapshot, Config, Host, Job, PackageInfo } from '../types';
import {
  cannedCatalog,
  cannedConfig,
  cannedDoctor,
  cannedHits,
  cannedHost,
  cannedIaFile,
  cannedIaItem,
  cannedInstalled,
  cannedJobs,
  cannedListings,
  cannedLocalEntries,
  cannedPackages,
  cannedProbe,
  DEMO_FOLDER,
} from './data';

const MiB = 1024 ** 2;
export const FAKE_JOB_MS = 1200;
const FAKE_JOB_BYTES = 100 * MiB;

export type Deliver = (event: string, payload: unknown) => void;

export interface MockClock {
  /** Seconds since the Unix epoch, with fractions. */
  now(): number;
  setTimeout(fn: () => void, ms: number): void;
}

const realClock: MockClock = {
  now: () => Date.now() / 1000,
  setTimeout: (fn, ms) => void globalThis.setTimeout(fn, ms),
};

type Args = Record<string, unknown>;

function text(args: Args, key: string): string {
  const v = args[key];
  return typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v);
}

// What a scan of the subnet finds, named as the back end names them (by address): the canned
// console when the subnet is its own, and one more server.
function discovered(subnet: string): Host[] {
  const prefix = subnet.trim().replace(/\.+$/, '');
  const server = (addr: string): Host => ({ id: `${addr}:5000`, name: addr, addr, ftp_port: 5000, ftp_user: 'anonymous', ftp_pass: '' });
  const canned = cannedHost().addr;
  return [...(canned.startsWith(`${prefix}.`) ? [server(canned)] : []), server(`${prefix}.23`)];
}

function afterLastSlash(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

/** "{kind}:{path}" with the path's trailing "/" dropped ("/" when that leaves nothing). */
export function listingKey(storage: string, path: string): string {
  const trimmed = path.replace(/\/+$/, '');
  return `${storage}:${trimmed === '' ? '/' : trimmed}`;
}

export class MockBackend {
  private config: Config = cannedConfig();
  private jobs: Job[] = cannedJobs();
  private nextJobId = 3;
  private readonly probe = cannedProbe();
  private readonly listings = cannedListings();
  private readonly catalog = cannedCatalog();

  constructor(
    private readonly deliver: Deliver,
    private readonly clock: MockClock = realClock,
  ) {}

  /** Answers one command; throws the error's text for a command the mock lacks. */
  handle(cmd: string, args: Args = {}): unknown {
    switch (cmd) {
      case 'snapshot':
        return this.snapshot();
      case 'probe':
        return this.probe;
      case 'storages':
        return this.probe.storages;
      case 'discover':
        return discovered(text(args, 'subnet'));
      case 'host_add':
        return this.hostAdd(args.host as Host);
      case 'host_remove':
        return this.hostRemove(text(args, 'id'));
      case 'host_set_active':
        return this.setConfig({ active_host: text(args, 'id') });
      case 'library':
        return text(args, 'source') === 'local' ? cannedPackages() : cannedInstalled();
      case 'list_storage':
        return this.listings[listingKey(text(args, 'storage'), text(args, 'path'))] ?? [];
      case 'storage_mkdir':
      case 'storage_delete':
      case 'download_open':
      case 'download_delete':
      case 'fm_mkdir':
      case 'fm_delete':
      case 'jobs_clear':
      case 'open_data_dir':
      case 'reveal':
      case 'pad_release':
      case 'pad_set':
      case 'tinfoil_attached':
        return null;
      case 'upload_local':
        return this.fakeJob('upload', 'Upload');
      case 'download_remote':
        return this.fakeJob('download', 'Download');
      case 'install_path': {
        const path = text(args, 'path');
        return this.fakeJob('install', path ? afterLastSlash(path) : 'Install');
      }
      case 'store_download':
        return this.fakeJob('download', 'Game index download');
      case 'download_url':
        return this.fakeJob('download', text(args, 'name'));
      case 'download_push':
        return this.fakeJob('install', afterLastSlash(text(args, 'path')) || 'Install');
      case 'convert_split':
        return this.fakeJob('split', 'Split for FAT32');
      case 'convert_merge':
        return this.fakeJob('merge', 'Merge parts');
      case 'homebrew_install': {
        const id = text(args, 'id');
        return this.fakeJob('homebrew', `homebrew ${this.catalog.find((e) => e.id === id)?.name ?? id}`);
      }
      case 'homebrew_catalog':
        return this.catalog;
      case 'store_search': {
        const query = text(args, 'query').toLowerCase();
        return cannedHits().filter((h) => h.title.toLowerCase().includes(query));
      }
      case 'ia_search':
        return [cannedIaItem()];
      case 'ia_files':
        return [cannedIaFile()];
      case 'downloads_list':
        return cannedPackages().map((p) => ({
          name: `${p.name}${p.format === 'nsp' ? '.nsp' : '.nsz'}`,
          path: p.path,
          size: p.size,
          is_dir: false,
        }));
      case 'local_root':
        return DEMO_FOLDER;
      case 'fm_local':
        return cannedLocalEntries(text(args, 'dir') || DEMO_FOLDER);
      case 'convert_inspect':
        return this.inspect(text(args, 'path'));
      case 'config_get':
        return this.config;
      case 'config_set':
        return this.setConfig((args.patch ?? {}) as Partial<Config>);
      case 'doctor_run':
        return cannedDoctor();
      case 'jobs':
        return this.jobs;
      case 'job_cancel': {
        const id = Number(args.id);
        this.jobs = this.jobs.map((j) => (j.id === id ? { ...j, state: 'cancelled' } : j));
        return true;
      }
      case 'mcp_info':
        return [this.config.mcp_enabled, this.config.mcp_port];
      default:
        throw `mock: unknown command ${cmd}`;
    }
  }

  private snapshot(): AppSnapshot {
    return {
      hosts: this.config.hosts,
      active: this.config.active_host,
      config: this.config,
      status: this.probe,
      doctor: cannedDoctor(),
      jobs: this.jobs,
      mcp_port: this.config.mcp_port,
      mcp_enabled: this.config.mcp_enabled,
    };
  }

  private setConfig(patch: Partial<Config>): Config {
    this.config = { ...this.config, ...patch };
    return this.config;
  }

  // A host sent without an id (the Devices form's) gets the id the back end gives it, and
  // replaces a host of the same id, so that "Use" and "Remove" name one host.
  private hostAdd(given: Host): Config {
    const host = given.id ? given : { ...given, id: `${given.addr.trim()}:${given.ftp_port}` };
    const others = this.config.hosts.filter((h) => h.id !== host.id);
    return this.setConfig({ hosts: [...others, host], active_host: host.id });
  }

  // As the back end does: removing the active host makes the first one left active.
  private hostRemove(id: string): Config {
    const hosts = this.config.hosts.filter((h) => h.id !== id);
    const active = this.config.active_host === id ? (hosts[0]?.id ?? null) : this.config.active_host;
    return this.setConfig({ hosts, active_host: active });
  }

  private inspect(path: string): PackageInfo {
    return {
      path,
      name: afterLastSlash(path),
      size: Math.round(6.8 * 1024 ** 3),
      format: 'nsp',
      title_id: '0100E5F6A7B80000',
      parts: 0,
      is_part: false,
    };
  }

  private fakeJob(kind: string, label: string): number {
    const job: Job = {
      id: this.nextJobId++,
      kind,
      label,
      state: 'running',
      done_bytes: 0,
      total_bytes: FAKE_JOB_BYTES,
      message: 'mock job',
      started_at: this.clock.now(),
      finished_at: null,
    };
    this.jobs = [job, ...this.jobs];
    this.deliver('job://job', job);
    this.clock.setTimeout(() => {
      const current = this.jobs.find((j) => j.id === job.id) ?? job;
      const done: Job = {
        ...current,
        state: 'done',
        done_bytes: FAKE_JOB_BYTES,
        message: 'done',
        finished_at: this.clock.now(),
      };
      this.jobs = this.jobs.map((j) => (j.id === job.id ? done : j));
      this.deliver('job://job', done);
    }, FAKE_JOB_MS);
    return job.id;
  }
}
