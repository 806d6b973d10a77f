// The ten sections in rail order; a section's position is also its Alt key number.

import type { IconName } from './icons';

export type SectionId =
  | 'home'
  | 'devices'
  | 'library'
  | 'controller'
  | 'store'
  | 'downloads'
  | 'files'
  | 'convert'
  | 'homebrew'
  | 'settings';

export interface Section {
  id: SectionId;
  label: string;
  icon: IconName;
}

export const SECTIONS: readonly Section[] = [
  { id: 'home', label: 'Console', icon: 'house' },
  { id: 'devices', label: 'Devices', icon: 'devices' },
  { id: 'library', label: 'Library', icon: 'books' },
  { id: 'controller', label: 'Controller', icon: 'gamepad' },
  { id: 'store', label: 'Game Index', icon: 'shop' },
  { id: 'downloads', label: 'Downloads', icon: 'download' },
  { id: 'files', label: 'Files', icon: 'folder' },
  { id: 'convert', label: 'Convert', icon: 'arrows' },
  { id: 'homebrew', label: 'Homebrew', icon: 'package' },
  { id: 'settings', label: 'Settings', icon: 'gear' },
];

export function sectionById(id: SectionId): Section {
  return SECTIONS.find((s) => s.id === id) ?? SECTIONS[0];
}

export interface KeyPress {
  key: string;
  altKey: boolean;
  ctrlKey: boolean;
  metaKey: boolean;
}

/** Alt+n (without Ctrl or Meta) names the section at position n, 1 to 10. */
export function sectionForKey(e: KeyPress): SectionId | null {
  if (!e.altKey || e.ctrlKey || e.metaKey) return null;
  if (!/^\d+$/.test(e.key)) return null;
  const n = Number(e.key);
  return n >= 1 && n <= SECTIONS.length ? SECTIONS[n - 1].id : null;
}
