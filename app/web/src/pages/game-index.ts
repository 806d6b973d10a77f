// What the Game Index and Homebrew pages show of their replies.

import { sizeText } from '../format';
import type { CatalogEntry, Config, GameHit, IaItem } from '../types';

export type SearchSource = 'index' | 'archive';

/** A key of spaces counts as set: keys are passed on untrimmed. */
export function hasDebrid(config: Config): boolean {
  return config.rd_api_key !== '' || config.tb_api_key !== '';
}

export const ARCHIVE_DOMAIN = 'archive.org';

export function searchLabel(source: SearchSource): string {
  return source === 'index' ? 'Search Switch games' : `Search ${ARCHIVE_DOMAIN}`;
}

/** "6 links - 4.0 GB - 2017": the size when not 0, the year when a release date is known. */
export function hitLine(hit: GameHit): string {
  let line = `${hit.linkCount} links`;
  if (hit.size) line += ` - ${sizeText(hit.size)}`;
  if (hit.rawgReleased) line += ` - ${hit.rawgReleased.slice(0, 4)}`;
  return line;
}

export function hitPlatform(hit: GameHit): string {
  return hit.platform || 'switch';
}

export function hitCover(hit: GameHit): string | null {
  return hit.cover || hit.rawgCover || null;
}

export function archiveLine(item: IaItem): string {
  return `${item.files_count} files - ${sizeText(item.size_bytes)}`;
}

export function indexHint(config: Config): string {
  return config.gamesearch_base ? `Backend: ${config.gamesearch_base}` : 'Set the game index backend in Settings.';
}

/** "v1.2 - 3.4 MB", or "no release" without a tag; the size only when it is not 0. */
export function releaseLine(entry: CatalogEntry): string {
  const tag = entry.latest_tag ?? 'no release';
  return entry.size_bytes ? `${tag} - ${sizeText(entry.size_bytes)}` : tag;
}
