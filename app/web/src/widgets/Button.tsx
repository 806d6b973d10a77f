import type { ComponentChildren, JSX } from 'preact';

export type ButtonVariant = 'ghost' | 'primary' | 'danger';

export interface ButtonProps extends JSX.ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  small?: boolean;
  children: ComponentChildren;
}

export function Button({ variant = 'ghost', small = false, class: cls, type = 'button', children, ...rest }: ButtonProps) {
  const classes = ['btn', `btn--${variant}`, small ? 'btn--sm' : '', typeof cls === 'string' ? cls : '']
    .filter(Boolean)
    .join(' ');
  return (
    <button type={type} class={classes} {...rest}>
      {children}
    </button>
  );
}
