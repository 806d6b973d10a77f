import { useEffect, useRef } from 'preact/hooks';

const INK = '#04060c';
const GRID_STEP = 56;
const GRID_LINE = 'rgba(255, 255, 255, 0.022)';

type Rgb = readonly [number, number, number];
const rgba = ([r, g, b]: Rgb, a: number) => `rgba(${r}, ${g}, ${b}, ${a})`;

/** The canvas sized for a box of width x height at the pixel ratio, drawn to in box units. */
function sizedContext(canvas: HTMLCanvasElement, width: number, height: number, ratio: number) {
  canvas.width = Math.max(1, Math.round(width * ratio));
  canvas.height = Math.max(1, Math.round(height * ratio));
  const ctx = canvas.getContext('2d');
  ctx?.setTransform(ratio, 0, 0, ratio, 0, 0);
  return ctx;
}

/** Draws the faint grid, faded out from a point at 50 % / 40 % of the box as an ellipse reaching
 * the farthest corner (opaque to 35 %, gone at 85 %). */
export function drawGrid(canvas: HTMLCanvasElement, width: number, height: number, ratio: number): void {
  const ctx = sizedContext(canvas, width, height, ratio);
  if (!ctx) return;
  ctx.clearRect(0, 0, width, height);
  ctx.fillStyle = GRID_LINE;
  for (let x = 0; x < width; x += GRID_STEP) ctx.fillRect(x, 0, 1, height);
  for (let y = 0; y < height; y += GRID_STEP) ctx.fillRect(0, y, width, 1);

  // The ellipse keeps the closest-side aspect and passes through the farthest corner.
  const cx = width * 0.5;
  const cy = height * 0.4;
  const aspect = Math.max(cx, 1) / Math.max(Math.min(cy, height - cy), 1);
  const rx = Math.hypot(Math.max(cx, width - cx), aspect * Math.max(cy, height - cy));
  ctx.globalCompositeOperation = 'destination-in';
  ctx.scale(1, 1 / aspect);
  const fade = ctx.createRadialGradient(cx, cy * aspect, 0, cx, cy * aspect, rx);
  fade.addColorStop(0.35, 'rgba(0, 0, 0, 1)');
  fade.addColorStop(0.85, 'rgba(0, 0, 0, 0)');
  ctx.fillStyle = fade;
  ctx.fillRect(0, 0, width, height * aspect);
  ctx.globalCompositeOperation = 'source-over';
}

/** A glow as `radial-gradient(rx ry at cx cy, colour, transparent 62%)` over the whole box. */
function glow(
  ctx: CanvasRenderingContext2D,
  box: [number, number],
  at: [number, number],
  radii: [number, number],
  rgb: Rgb,
  alpha: number,
) {
  const [cx, cy] = at;
  const [rx, ry] = radii;
  ctx.save();
  ctx.translate(cx, cy);
  ctx.scale(1, ry / rx);
  const fill = ctx.createRadialGradient(0, 0, 0, 0, 0, rx);
  fill.addColorStop(0, rgba(rgb, alpha));
  fill.addColorStop(0.62, rgba(rgb, 0));
  ctx.fillStyle = fill;
  ctx.fillRect(-cx, (-cy * rx) / ry, box[0], (box[1] * rx) / ry);
  ctx.restore();
}

// An orb's alpha against the distance from its disc's edge: a disc softened as a 90 px blur
// would, sampled every half blur radius.
const ORB_FALLOFF: readonly (readonly [number, number])[] = [
  [-180, 0.93],
  [-135, 0.87],
  [-90, 0.76],
  [-45, 0.6],
  [0, 0.41],
  [45, 0.24],
  [90, 0.118],
  [135, 0.047],
  [180, 0.015],
  [225, 0.004],
  [270, 0],
];

function orb(ctx: CanvasRenderingContext2D, cx: number, cy: number, r: number, rgb: Rgb, alpha: number) {
  const reach = r + ORB_FALLOFF[ORB_FALLOFF.length - 1][0];
  const fill = ctx.createRadialGradient(cx, cy, 0, cx, cy, reach);
  ORB_FALLOFF.forEach(([d, f], i) => {
    const at = r + d;
    if (at >= 0) {
      fill.addColorStop(at / reach, rgba(rgb, alpha * f));
      return;
    }
    // A stop inside the centre: the colour at the centre, between it and the next stop.
    const [nd, nf] = ORB_FALLOFF[i + 1];
    if (r + nd > 0) fill.addColorStop(0, rgba(rgb, alpha * (f + ((nf - f) * -at) / (nd - d))));
  });
  ctx.fillStyle = fill;
  ctx.fillRect(cx - reach, cy - reach, 2 * reach, 2 * reach);
}

/** The whole backdrop of a box: ink, two corner glows, the grid and three soft orbs (each a disc
 * of radius r, placed where the orbs used to drift halfway). */
export function paintBackdrop(canvas: HTMLCanvasElement, width: number, height: number, ratio: number): void {
  const ctx = sizedContext(canvas, width, height, ratio);
  if (!ctx) return;
  ctx.fillStyle = INK;
  ctx.fillRect(0, 0, width, height);
  glow(ctx, [width, height], [0, height], [760, 560], [86, 232, 245], 0.09);
  glow(ctx, [width, height], [width, 0], [900, 620], [109, 139, 255], 0.16);

  const grid = document.createElement('canvas');
  drawGrid(grid, width, height, ratio);
  ctx.drawImage(grid, 0, 0, width, height);

  orb(ctx, 120, 90, 210, [86, 232, 245], 0.14);
  orb(ctx, width - 70, height - 40, 260, [109, 139, 255], 0.18);
  orb(ctx, width * 0.44 + 180, height * 0.38 + 170, 150, [242, 192, 120], 0.06);
}

/** Glows, a faint grid and three soft orbs behind the frame, all standing still. A software
 * painter redraws all that lies under anything that changes (a typed key, a caret): gradients and
 * a canvas cost it far more there than a plain image, so the backdrop is painted once per size
 * into an image. Until that image is in, the glows of the stylesheet stand in. */
export function Backdrop() {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    let drawn = '';
    let url = '';
    let alive = true;
    const redraw = () => {
      const ratio = window.devicePixelRatio || 1;
      const width = el.clientWidth;
      const height = el.clientHeight;
      const size = `${width}x${height}@${ratio}`;
      if (size === drawn || width === 0 || height === 0) return;
      drawn = size;
      const canvas = document.createElement('canvas');
      paintBackdrop(canvas, width, height, ratio);
      canvas.toBlob((blob) => {
        if (!alive || !blob || drawn !== size) return;
        if (url) URL.revokeObjectURL(url);
        url = URL.createObjectURL(blob);
        el.style.background = `${INK} url(${url}) 0 0 / 100% 100% no-repeat`;
      });
    };
    redraw();
    const observer = new ResizeObserver(redraw);
    observer.observe(el);
    return () => {
      alive = false;
      observer.disconnect();
      if (url) URL.revokeObjectURL(url);
    };
  }, []);
  return <div class="backdrop" ref={box} aria-hidden="true" />;
}
