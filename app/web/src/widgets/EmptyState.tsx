import type { ComponentChildren } from 'preact';

export interface EmptyStateProps {
  title: string;
  hint?: ComponentChildren;
  action?: ComponentChildren;
}

export function EmptyState({ title, hint, action }: EmptyStateProps) {
  return (
    <div class="empty">
      <div class="empty__title">{title}</div>
      {hint && <div class="empty__hint">{hint}</div>}
      {action && <div class="empty__action">{action}</div>}
    </div>
  );
}
