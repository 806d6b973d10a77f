import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';

export interface VirtualGridProps<T> {
  items: readonly T[];
  /** Narrowest column; columns widen to fill the row. */
  minColumn: number;
  gap: number;
  /** Height of a cell beyond its square picture. */
  infoHeight: number;
  keyOf: (item: T) => string;
  render: (item: T) => ComponentChildren;
  label?: string;
  class?: string;
}

/** Rows beyond the visible ones, above and below, so Tab and fast scrolling find cells drawn. */
const OVERSCAN = 2;

export interface GridWindow {
  columns: number;
  rowHeight: number;
  first: number;
  last: number;
  total: number;
}

/** Which rows a scroller shows: columns at least minColumn wide, square pictures. */
export function gridWindow(
  width: number,
  count: number,
  viewTop: number,
  viewHeight: number,
  minColumn: number,
  gap: number,
  infoHeight: number,
): GridWindow {
  const columns = Math.max(1, Math.floor((width + gap) / (minColumn + gap)));
  const column = (width - gap * (columns - 1)) / columns;
  const rowHeight = Math.round(column + infoHeight);
  const rows = Math.ceil(count / columns);
  const pitch = rowHeight + gap;
  const first = Math.max(0, Math.floor(viewTop / pitch) - OVERSCAN);
  const last = Math.min(rows, Math.ceil((viewTop + viewHeight) / pitch) + OVERSCAN);
  return { columns, rowHeight, first, last: Math.max(first, last), total: rows > 0 ? rows * pitch - gap : 0 };
}

function scrollerOf(el: HTMLElement): HTMLElement | null {
  for (let p = el.parentElement; p; p = p.parentElement) {
    const { overflowY } = getComputedStyle(p);
    if (overflowY === 'auto' || overflowY === 'scroll') return p;
  }
  return null;
}

/** A grid that draws only the rows in view of its scrolling ancestor: thousands of cells stay
 * quick to filter and scroll. */
export function VirtualGrid<T>({ items, minColumn, gap, infoHeight, keyOf, render, label, class: cls }: VirtualGridProps<T>) {
  const ref = useRef<HTMLDivElement>(null);
  const [view, setView] = useState({ width: 0, top: 0, height: 800 });

  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const scroller = scrollerOf(el);
    let frame = 0;
    const measure = () => {
      frame = 0;
      const box = el.getBoundingClientRect();
      const top = scroller ? scroller.getBoundingClientRect().top : 0;
      const height = scroller ? scroller.clientHeight : window.innerHeight;
      const next = { width: box.width, top: top - box.top, height };
      setView((v) => (v.width === next.width && v.top === next.top && v.height === next.height ? v : next));
    };
    const later = () => {
      if (!frame) frame = requestAnimationFrame(measure);
    };
    measure();
    // The grid's own size changes with a new filter: the scroller may have clamped its offset.
    const resize = new ResizeObserver(later);
    resize.observe(el);
    if (scroller) resize.observe(scroller);
    const target: HTMLElement | Window = scroller ?? window;
    target.addEventListener('scroll', later, { passive: true });
    return () => {
      if (frame) cancelAnimationFrame(frame);
      resize.disconnect();
      target.removeEventListener('scroll', later);
    };
  }, []);

  const w = gridWindow(view.width, items.length, view.top, view.height, minColumn, gap, infoHeight);
  const shown = items.slice(w.first * w.columns, w.last * w.columns);
  return (
    <div ref={ref} class={`vgrid${cls ? ` ${cls}` : ''}`} style={{ height: `${w.total}px` }} role="list" aria-label={label}>
      <div
        class="vgrid__rows"
        style={{
          transform: `translateY(${w.first * (w.rowHeight + gap)}px)`,
          gridTemplateColumns: `repeat(${w.columns}, minmax(0, 1fr))`,
          gridAutoRows: `${w.rowHeight}px`,
          gap: `${gap}px`,
        }}
      >
        {shown.map((item) => (
          <div role="listitem" class="vgrid__cell" key={keyOf(item)}>
            {render(item)}
          </div>
        ))}
      </div>
    </div>
  );
}
