// Path helpers of the Files and Convert pages. Paths are "/"-separated on both panes.

/** The path without its last "/"-separated part; "/" when nothing is left. */
export function upPath(path: string): string {
  const cut = path.lastIndexOf('/');
  const parent = cut <= 0 ? '' : path.slice(0, cut);
  return parent || '/';
}

/** The base of a split set: the path without a final dot followed by digits ("x.nsp.00" -> "x.nsp"). */
export function mergeBase(path: string): string {
  return path.replace(/\.\d+$/, '');
}

/** What "Merge parts" sends: the base of the trimmed path, and the output field or that base. */
export function mergeArgs(pathField: string, outField: string): { base: string; out: string } {
  const base = mergeBase(pathField.trim());
  return { base, out: outField.trim() || base };
}
