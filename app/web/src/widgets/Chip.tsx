import type { ComponentChildren } from 'preact';
import type { Tone } from '../frame';

export interface ChipProps {
  tone?: Tone;
  live?: boolean;
  title?: string;
  children: ComponentChildren;
}

/** A rounded pill with a dot and a short mono text. */
export function Chip({ tone = 'neutral', live = false, title, children }: ChipProps) {
  return (
    <span class={`chip chip--${tone}${live ? ' chip--live' : ''}`} title={title}>
      <span class="chip__dot" aria-hidden="true" />
      {children}
    </span>
  );
}
