import { useEffect, useRef } from 'preact/hooks';

const GRID_STEP = 56;
const GRID_LINE = 'rgba(255, 255, 255, 0.022)';

/** Draws the faint grid once per size, faded out from a point at 50 % / 40 % of the box as an
 * ellipse reaching the farthest corner (opaque to 35 %, gone at 85 %). A CSS mask would look the
 * same, but a software painter recomposes a masked layer on every repaint beneath the orbs. */
export function drawGrid(canvas: HTMLCanvasElement, width: number, height: number, ratio: number): void {
  canvas.width = Math.max(1, Math.round(width * ratio));
  canvas.height = Math.max(1, Math.round(height * ratio));
  const ctx = canvas.getContext('2d');
  if (!ctx) return;
  ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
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

/** Glows, a faint grid and three soft orbs behind the frame, all standing still. */
export function Backdrop() {
  const grid = useRef<HTMLCanvasElement>(null);
  useEffect(() => {
    const canvas = grid.current;
    if (!canvas) return;
    let drawn = '';
    const redraw = () => {
      const ratio = window.devicePixelRatio || 1;
      const size = `${canvas.clientWidth}x${canvas.clientHeight}@${ratio}`;
      if (size === drawn) return;
      drawn = size;
      drawGrid(canvas, canvas.clientWidth, canvas.clientHeight, ratio);
    };
    redraw();
    const observer = new ResizeObserver(redraw);
    observer.observe(canvas);
    return () => observer.disconnect();
  }, []);
  return (
    <div class="backdrop" aria-hidden="true">
      <canvas class="backdrop__grid" ref={grid} />
      <div class="orb orb--cyan" />
      <div class="orb orb--indigo" />
      <div class="orb orb--brass" />
    </div>
  );
}
