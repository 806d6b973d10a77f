// What the Console page shows of a snapshot: the hero's title, line, chips and figures, and
// the width of a storage's bar.

import { sizeText } from '../format';
import type { ChipView } from '../frame';
import type { AppSnapshot, ProbeReport, StorageEntry } from '../types';

export function sdStorage(status: ProbeReport): StorageEntry | undefined {
  return status.storages.find((s) => s.kind === 'sd');
}

export function heroTitle(status: ProbeReport): string {
  if (status.mtp_ok) return status.mtp_product ?? '';
  return status.tinfoil_ok ? 'Tinfoil USB mode' : 'No console yet';
}

export function heroLine(status: ProbeReport): string {
  if (status.mtp_ok) {
    return `${status.mtp_serial || 'no serial'} - ${status.storages.length} storages over MTP`;
  }
  if (status.tinfoil_ok) return 'ready for a Tinfoil USB install';
  if (status.ftp_ok) return 'FTP is up; USB is not attached';
  return "Start DBI's MTP responder and connect USB, or add an FTP host.";
}

export function heroChips(status: ProbeReport): ChipView[] {
  return [
    status.mtp_ok ? { text: 'MTP online', tone: 'good', live: true } : { text: 'MTP offline', tone: 'bad' },
    status.tinfoil_ok ? { text: 'USB install', tone: 'good' } : { text: 'no USB install', tone: 'neutral' },
  ];
}

/** The four figures: [value, caption]. */
export function heroFigures(snap: AppSnapshot): [string, string][] {
  const s = snap.status;
  const sd = sdStorage(s);
  return [
    [sd ? sizeText(sd.free_bytes) : '-', 'SD FREE'],
    [sd ? sizeText(sd.total_bytes) : '-', 'SD SIZE'],
    [s.ftp_ok ? `${s.ftp_ms} ms` : '-', 'FTP'],
    [snap.config.syscon_addr || '-', 'SYSCON'],
  ];
}

/** The used share in percent: at least 2 while the storage has a size, else 0. */
export function usedWidth(storage: StorageEntry): number {
  if (!storage.total_bytes) return 0;
  return Math.max(2, Math.round(((storage.total_bytes - storage.free_bytes) / storage.total_bytes) * 100));
}
