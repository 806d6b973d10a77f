// Ten stroke icons on a 24 x 24 grid, drawn in the current text colour.

import type { JSX } from 'preact';

export type IconName =
  | 'house'
  | 'devices'
  | 'books'
  | 'gamepad'
  | 'shop'
  | 'download'
  | 'folder'
  | 'arrows'
  | 'package'
  | 'gear';

// A cog outline: eight teeth around the centre, flattened tips.
function gearPath(): string {
  const teeth = 8;
  const outer = 9.6;
  const inner = 7.2;
  const points: string[] = [];
  for (let i = 0; i < teeth; i++) {
    const base = (i / teeth) * Math.PI * 2;
    const step = (Math.PI * 2) / teeth;
    const corners: [number, number][] = [
      [inner, base - step * 0.32],
      [outer, base - step * 0.17],
      [outer, base + step * 0.17],
      [inner, base + step * 0.32],
    ];
    for (const [r, a] of corners) {
      points.push(`${(12 + r * Math.cos(a)).toFixed(2)} ${(12 + r * Math.sin(a)).toFixed(2)}`);
    }
  }
  return `M${points.join('L')}Z`;
}

const PATHS: Record<IconName, JSX.Element> = {
  house: (
    <>
      <path d="M3 10.5 12 3l9 7.5" />
      <path d="M5 9v11a1 1 0 0 0 1 1h4v-6h4v6h4a1 1 0 0 0 1-1V9" />
    </>
  ),
  devices: (
    <>
      <rect x="2" y="4" width="14" height="10.5" rx="1.6" />
      <path d="M6.5 19h5M9 14.5V19" />
      <rect x="17.5" y="8" width="4.5" height="12" rx="1.2" />
      <path d="M19.75 17.2h.01" />
    </>
  ),
  books: (
    <>
      <rect x="3" y="4" width="4.5" height="16" rx="1" />
      <rect x="8.5" y="6" width="4.5" height="14" rx="1" />
      <path d="M3 8h4.5M8.5 16h4.5" />
      <path d="m14.4 6.3 3.6-1 3.9 14-3.6 1z" />
    </>
  ),
  gamepad: (
    <>
      <path d="M7 6.5h10a5 5 0 0 1 5 5v3a3 3 0 0 1-5.4 1.8L15 14.5H9l-1.6 1.8A3 3 0 0 1 2 14.5v-3a5 5 0 0 1 5-5z" />
      <path d="M7.5 9.5v4M5.5 11.5h4" />
      <path d="M15.5 10.5h.01M18 12.5h.01" />
    </>
  ),
  shop: (
    <>
      <path d="M4.5 11v9h15v-9" />
      <path d="M3.5 4h17l1.5 4.5a2.5 2.5 0 0 1-5 .6 2.5 2.5 0 0 1-5 0 2.5 2.5 0 0 1-5 0 2.5 2.5 0 0 1-5-.6z" />
      <path d="M10 20v-5h4v5" />
    </>
  ),
  download: (
    <>
      <path d="M12 3v12" />
      <path d="m7 10 5 5 5-5" />
      <path d="M4 17v2a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-2" />
    </>
  ),
  folder: (
    <>
      <path d="M3 18.5V6a2 2 0 0 1 2-2h3.6l2 2H17a2 2 0 0 1 2 2v2" />
      <path d="M3 18.5 5.5 12a2 2 0 0 1 1.9-1.3H21a1 1 0 0 1 .9 1.4l-2.6 6.7a2 2 0 0 1-1.9 1.2H4a1 1 0 0 1-1-1.5z" />
    </>
  ),
  arrows: (
    <>
      <path d="M4 8h16" />
      <path d="m16 4 4 4-4 4" />
      <path d="M20 16H4" />
      <path d="m8 12-4 4 4 4" />
    </>
  ),
  package: (
    <>
      <path d="M21 7.5 12 3 3 7.5v9l9 4.5 9-4.5z" />
      <path d="m3 7.5 9 4.5 9-4.5" />
      <path d="M12 12v9" />
      <path d="m7.5 5.25 9 4.5" />
    </>
  ),
  gear: (
    <>
      <path d={gearPath()} />
      <circle cx="12" cy="12" r="3" />
    </>
  ),
};

export interface IconProps {
  name: IconName;
  size?: number;
  stroke?: number;
  class?: string;
}

export function Icon({ name, size = 24, stroke = 2, class: cls }: IconProps) {
  return (
    <svg
      class={cls}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      stroke-width={stroke}
      stroke-linecap="round"
      stroke-linejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {PATHS[name]}
    </svg>
  );
}
