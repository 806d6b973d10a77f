// Small text and number helpers shared by the frame and the pages.

const UNITS = ['B', 'KB', 'MB', 'GB', 'TB'] as const;

/** "0 B", "512 B", "1.5 KB", "4.0 GB": the unit by whole powers of 1024, at most TB. */
export function sizeText(bytes: number | null | undefined): string {
  if (!bytes) return '0 B';
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  return unit === 0 ? `${bytes} B` : `${value.toFixed(1)} ${UNITS[unit]}`;
}

/** The first letters of the first two words, upper-cased; "SW" when the title has none. */
export function monogram(title: string | null | undefined): string {
  const words = (title ?? '').split(/\s+/).filter((w) => w.length > 0);
  const letters = words
    .slice(0, 2)
    .map((w) => Array.from(w)[0])
    .join('')
    .toUpperCase();
  return letters || 'SW';
}

/** Width of a running job's bar in percent; 12 while the total is still unknown. */
export function progressWidth(done: number, total: number): number {
  if (!total) return 12;
  return Math.round((done / total) * 100);
}
