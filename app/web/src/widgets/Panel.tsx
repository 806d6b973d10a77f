import type { ComponentChildren } from 'preact';
import './panel.css';

export interface PanelProps {
  title: string;
  /** Buttons at the right of the heading. */
  actions?: ComponentChildren;
  class?: string;
  children?: ComponentChildren;
}

/** A card with an uppercase heading, optional buttons beside it, and its content. */
export function Panel({ title, actions, class: cls, children }: PanelProps) {
  return (
    <section class={`card panel${cls ? ` ${cls}` : ''}`} aria-label={title}>
      <header class="card__head">
        <h2 class="card__title">{title}</h2>
        {actions && <div class="panel__actions">{actions}</div>}
      </header>
      {children}
    </section>
  );
}
