// The notice line: a new text replaces the shown one at once; each text's own timer removes
// it 4.6 s later, but only while that same text is still shown.

export const NOTICE_MS = 4600;

export interface NoticeTimers {
  setTimeout(fn: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export class Notices {
  private text: string | null = null;
  private readonly timers = new Set<unknown>();

  constructor(
    private readonly onChange: (text: string | null) => void,
    private readonly clock: NoticeTimers = {
      setTimeout: (fn, ms) => globalThis.setTimeout(fn, ms),
      clearTimeout: (h) => globalThis.clearTimeout(h as ReturnType<typeof setTimeout>),
    },
  ) {}

  get current(): string | null {
    return this.text;
  }

  show(text: string): void {
    this.set(text);
    const handle = this.clock.setTimeout(() => {
      this.timers.delete(handle);
      if (this.text === text) this.set(null);
    }, NOTICE_MS);
    this.timers.add(handle);
  }

  dispose(): void {
    for (const h of this.timers) this.clock.clearTimeout(h);
    this.timers.clear();
  }

  private set(text: string | null): void {
    this.text = text;
    this.onChange(text);
  }
}
