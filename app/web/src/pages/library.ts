// What the Library and Downloads pages show of their replies.

import { sizeText } from '../format';
import type { AppSnapshot, Config, FileEntry, LibraryEntry } from '../types';

export type LibrarySource = 'installed' | 'local';

export function initialSource(snap: AppSnapshot): LibrarySource {
  return snap.status.mtp_ok ? 'installed' : 'local';
}

/** Titles whose lower-cased name holds the trimmed, lower-cased filter; all for a blank filter. */
export function filterTitles(items: readonly LibraryEntry[], filter: string): LibraryEntry[] {
  const needle = filter.trim().toLowerCase();
  if (!needle) return items.slice();
  return items.filter((e) => e.name.toLowerCase().includes(needle));
}

export function countText(n: number): string {
  return `${n} ${n === 1 ? 'title' : 'titles'}`;
}

/** The tile's size line: "NSP - 4.0 GB" at the left, the title id (or nothing) at the right. */
export function tileLine(entry: LibraryEntry): { left: string; right: string } {
  return { left: `${entry.format.toUpperCase()} - ${sizeText(entry.size)}`, right: entry.title_id ?? '' };
}

export function libraryHeading(source: LibrarySource): string {
  return source === 'installed' ? 'Installed library' : 'Local packages';
}

export function libraryEmpty(source: LibrarySource, loading: boolean): { title: string; hint: string } {
  const hint =
    source === 'installed'
      ? 'Start the MTP responder, or switch to Local.'
      : 'Download a game or drop an NSP in the download folder.';
  if (loading) return { title: 'Loading...', hint };
  return { title: source === 'installed' ? 'Nothing installed' : 'No local packages', hint };
}

/** Downloads lists files only. */
export function downloadFiles(entries: readonly FileEntry[]): FileEntry[] {
  return entries.filter((e) => !e.is_dir);
}

export function downloadsHint(config: Config): string {
  return `Downloads land in ${config.download_dir || 'Downloads/quorvex-switch'}.`;
}

export function targetWording(target: string): string {
  switch (target) {
    case 'sd':
      return 'SD install (MTP)';
    case 'nand':
      return 'NAND install (MTP)';
    case 'tinfoil':
      return 'Tinfoil USB';
    default:
      return 'network install';
  }
}
