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

const withClass = (base: string, cls: unknown) => (cls ? `${base} ${String(cls)}` : base);

export interface TextInputProps extends InputAttrs {
  value: string;
  onText: (text: string) => void;
  masked?: boolean;
  /** A filter or query field (a search box to assistive tools). */
  search?: boolean;
  inputRef?: Ref<HTMLInputElement>;
}

/** A text field that reports every change as typed, untrimmed. */
export function TextInput({ value, onText, masked = false, search = false, inputRef, class: cls, ...rest }: TextInputProps) {
  return (
    <input
      {...rest}
      ref={inputRef}
      class={withClass('input', cls)}
      type={masked ? 'password' : search ? 'search' : 'text'}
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
      class={withClass('input input--num', cls)}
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

export interface SelectOption<T extends string> {
  value: T;
  label: string;
}

type SelectAttrs = Omit<JSX.SelectHTMLAttributes<HTMLSelectElement>, 'value' | 'onChange'>;

export interface SelectProps<T extends string> extends SelectAttrs {
  value: T;
  options: readonly SelectOption<T>[];
  onChoose: (value: T) => void;
  /** The shorter height of a control in a card's heading. */
  small?: boolean;
}

/** A drop-down of fixed choices. */
export function Select<T extends string>({ value, options, onChoose, small = false, class: cls, ...rest }: SelectProps<T>) {
  return (
    <select
      {...rest}
      class={withClass(small ? 'input input--small' : 'input', cls)}
      value={value}
      onChange={(e) => onChoose(e.currentTarget.value as T)}
    >
      {options.map((o) => (
        <option key={o.value} value={o.value}>
          {o.label}
        </option>
      ))}
    </select>
  );
}
