import { PAGE_VERSION, statusView } from '../frame';
import type { AppSnapshot } from '../types';

export function StatusBar({ snap }: { snap: AppSnapshot }) {
  const v = statusView(snap);
  return (
    <footer class="statusbar">
      <span class="statusbar__item">
        <span class={`dot dot--${v.link.dot}`} aria-hidden="true" />
        {v.link.text}
      </span>
      <span class="statusbar__item">
        <span class={`dot dot--${v.syscon.dot}`} aria-hidden="true" />
        {v.syscon.text}
      </span>
      <span class="statusbar__spacer" />
      <span class="statusbar__item statusbar__mono">{v.mcp}</span>
      <span class="statusbar__item statusbar__mono">quorvex-switch v{PAGE_VERSION}</span>
    </footer>
  );
}
