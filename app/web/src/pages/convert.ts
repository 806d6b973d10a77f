// What the Files and Convert pages show of their replies.

import { sizeText } from '../format';
import type { FileEntry, PackageInfo, StorageEntry } from '../types';

export interface StorageOption {
  value: string;
  label: string;
}

/** One option per storage, by kind; "SD card" alone while the snapshot lists none. */
export function storageOptions(storages: readonly StorageEntry[]): StorageOption[] {
  if (storages.length === 0) return [{ value: 'sd', label: 'SD card' }];
  return storages.map((s) => ({ value: s.kind, label: s.description }));
}

export function entrySide(entry: FileEntry): string {
  return entry.is_dir ? 'folder' : sizeText(entry.size);
}

/** The question (and its detail) asked before a download would replace a local file of that
 * name; null when no file, only perhaps a folder, has it. */
export function overwriteQuestion(
  local: readonly FileEntry[],
  name: string,
  folder: string,
): { question: string; detail: string } | null {
  if (!local.some((e) => !e.is_dir && e.name === name)) return null;
  return { question: `${name} already exists in ${folder}.`, detail: 'Overwrite it?' };
}

export function inspectionRows(info: PackageInfo): [string, string][] {
  const parts = info.parts !== 0 ? String(info.parts) : info.is_part ? 'part' : '0';
  return [
    ['name', info.name],
    ['format', info.format],
    ['size', sizeText(info.size)],
    ['title id', info.title_id ?? '-'],
    ['split parts', parts],
  ];
}

/** The split size in whole MiB, as the note shows it. */
export function splitMiB(splitBytes: number): number {
  return Math.round(splitBytes / 1048576);
}
