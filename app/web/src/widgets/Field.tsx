import type { ComponentChildren, JSX, Ref } from 'preact';
import { useState } from 'preact/hooks';
import './field.css';

export interface FieldProps {
  label: string;
  /** Spans the whole row of a field grid. */
  wide?: boolean;
  children: ComponentChildren;
}

/** A label above its control; clicking the label focuses the control. */
export function Field({ label, wide = false, children }: FieldProps) {
  return (
    <label class={`field${wide ? ' field--wide' : ''}`}>
      <span class="field__label ellipsis" title={label}>
        {label}
      </span>
      {children}
    </label>
  );
}

type InputAttrs = Omit<JSX.InputHTMLAttributes<HTMLInputElement>, 'value' | 'onInput' | 'type'>;

export interface TextInputProps extends InputAttrs {
  value: string;
  onText: (text: string) => void;
  masked?: boolean;
  inputRef?: Ref<HTMLInputElement>;
}

/** A text field that reports every change as typed, untrimmed. */
export function TextInput({ value, onText, masked = false, inputRef, class: cls, ...rest }: TextInputProps) {
  return (
    <input
      {...rest}
      ref={inputRef}
      class={`input${cls ? ` ${cls}` : ''}`}
      type={masked ? 'password' : 'text'}
      value={value}
      spellcheck={false}
      autocomplete="off"
      onInput={(e) => onText(e.currentTarget.value)}
    />
  );
}

/** A number field's text as a number: an empty field counts as 0. */
export function fieldNumber(text: string): number {
  return text.trim() === '' ? 0 : Number(text);
}

export interface NumberInputProps extends InputAttrs {
  /** The number shown when the field is drawn; later changes come only from typing. */
  initial: number;
  onNumber: (n: number) => void;
}

/** A number field that keeps the text as typed (an emptied field stays empty) and reports
 * its number on every change. */
export function NumberInput({ initial, onNumber, class: cls, ...rest }: NumberInputProps) {
  const [text, setText] = useState(String(initial));
  return (
    <input
      {...rest}
      class={`input input--num${cls ? ` ${cls}` : ''}`}
      type="number"
      step="any"
      value={text}
      onInput={(e) => {
        const t = e.currentTarget.value;
        setText(t);
        onNumber(fieldNumber(t));
      }}
    />
  );
}
