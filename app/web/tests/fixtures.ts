import type { AppSnapshot, Job, ProbeReport } from '../src/types';

export function job(fields: Partial<Job> = {}): Job {
  return {
    id: 1,
    kind: 'install',
    label: 'job',
    state: 'running',
    done_bytes: 0,
    total_bytes: 0,
    message: '',
    started_at: 1700000000,
    finished_at: null,
    ...fields,
  };
}

export function status(fields: Partial<ProbeReport> = {}): ProbeReport {
  return {
    mtp_ok: false,
    mtp_serial: null,
    mtp_product: null,
    storages: [],
    tinfoil_ok: false,
    ftp_ok: false,
    ftp_ms: null,
    syscon_ok: false,
    message: '',
    ...fields,
  };
}

export function snapshot(fields: Partial<AppSnapshot> = {}): AppSnapshot {
  return {
    hosts: [],
    active: null,
    config: {
      hosts: [],
      active_host: null,
      mtp_serial: '',
      install_target: 'sd',
      syscon_addr: '',
      syscon_port: 56789,
      download_dir: '',
      rd_api_key: '',
      tb_api_key: '',
      gamesearch_base: 'http://127.0.0.1:3011',
      covers_base: 'https://covers.invalid',
      aria2_path: '',
      split_bytes: 4293918720,
      mcp_port: 3939,
      mcp_enabled: true,
      auto_install: true,
      pad_release_first: true,
    },
    status: status(),
    doctor: [],
    jobs: [],
    mcp_port: 3939,
    mcp_enabled: true,
    ...fields,
  };
}
