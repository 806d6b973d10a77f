// What the frame shows of a snapshot: the top-bar chips, the device card and the status bar.

import { sizeText } from './format';
import type { AppSnapshot, ProbeReport } from './types';

export type Tone = 'neutral' | 'good' | 'warn' | 'bad' | 'laser';

export interface ChipView {
  text: string;
  tone: Tone;
  live?: boolean;
}

export function linkChips(status: ProbeReport): ChipView[] {
  return [
    status.mtp_ok ? { text: 'MTP', tone: 'good', live: true } : { text: 'no MTP', tone: 'bad' },
    status.tinfoil_ok ? { text: 'Tinfoil USB', tone: 'good' } : { text: 'USB idle', tone: 'neutral' },
    status.ftp_ok ? { text: 'FTP', tone: 'good' } : { text: 'no FTP', tone: 'neutral' },
  ];
}

export function deviceRows(snap: AppSnapshot): [string, string][] {
  const s = snap.status;
  const transport = s.mtp_ok ? 'MTP over USB' : s.tinfoil_ok ? 'Tinfoil USB' : s.ftp_ok ? 'FTP' : 'offline';
  const activeHost = snap.hosts.find((h) => h.id === snap.active);
  const sd = s.storages.find((st) => st.kind === 'sd');
  return [
    ['transport', transport],
    ['console', s.mtp_product || activeHost?.name || '-'],
    ['serial', s.mtp_serial || '-'],
    ['sys-con', s.syscon_ok ? `${snap.config.syscon_addr}:${snap.config.syscon_port}` : 'not set'],
    ['sd free', sizeText(sd?.free_bytes)],
  ];
}

export type Dot = 'good' | 'idle' | 'bad';

export interface StatusView {
  link: { dot: Dot; text: string };
  syscon: { dot: Dot; text: string };
  mcp: string;
}

export const PAGE_VERSION = '0.1.1';

export function statusView(snap: AppSnapshot): StatusView {
  const s = snap.status;
  const link: StatusView['link'] = s.mtp_ok
    ? { dot: 'good', text: 'USB connected' }
    : s.ftp_ok
      ? { dot: 'idle', text: 'FTP only' }
      : { dot: 'bad', text: 'no console' };
  return {
    link,
    syscon: s.syscon_ok ? { dot: 'good', text: 'sys-con ready' } : { dot: 'idle', text: 'sys-con off' },
    mcp: snap.mcp_enabled ? `MCP :${snap.mcp_port}` : 'MCP off',
  };
}
