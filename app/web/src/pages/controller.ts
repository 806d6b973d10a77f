// The virtual pad's state and the orders of its commands: toggles hold a button, taps press one
// briefly and then restore the held set, and every change sends the whole pad at once.

import type { Stick } from '../types';

export const TAP_MS = 90;
export const HOME_TAP_MS = 120;

/** Keyboard keys (by physical code) and the button each one taps. */
export const KEY_BUTTONS: Readonly<Record<string, string>> = {
  ArrowUp: 'up',
  ArrowDown: 'down',
  ArrowLeft: 'left',
  ArrowRight: 'right',
  KeyZ: 'b',
  KeyX: 'a',
  KeyA: 'y',
  KeyS: 'x',
  KeyQ: 'l',
  KeyE: 'r',
  Enter: 'plus',
  ShiftLeft: 'minus',
};

export interface PadIo {
  /** Sends the whole pad; settles once the command answered or failed (the failure shown). */
  send(buttons: string[], left: Stick, right: Stick): Promise<void>;
  /** Detaches the pad on the console. */
  release(): Promise<void>;
  sleep(ms: number): Promise<void>;
}

export type Side = 'left' | 'right';

export class Pad {
  /** Held buttons in the order they were pressed. */
  held: string[] = [];
  /** What a tap restores after its press; follows every change of held. */
  private tapBase: string[] = [];
  left: Stick = [0, 0];
  right: Stick = [0, 0];

  constructor(
    private readonly io: PadIo,
    private readonly changed: () => void = () => {},
  ) {}

  toggle(name: string): Promise<void> {
    this.setHeld(this.held.includes(name) ? this.held.filter((b) => b !== name) : [...this.held, name]);
    return this.send(this.held);
  }

  async tap(name: string): Promise<void> {
    await this.send([name]);
    await this.io.sleep(TAP_MS);
    await this.send(this.tapBase);
  }

  /** HOME alone, then an empty pad: leaves nothing pressed, whatever is held. */
  async homeTap(): Promise<void> {
    await this.send(['home']);
    await this.io.sleep(HOME_TAP_MS);
    await this.send([]);
  }

  /** Sends an empty pad once; held stays, so the next toggle or tap sends it again. */
  releaseAll(): Promise<void> {
    return this.send([]);
  }

  detach(): Promise<void> {
    this.setHeld([]);
    return this.io.release();
  }

  stick(side: Side, axis: 0 | 1, value: number): Promise<void> {
    const pair: Stick = [...this[side]];
    pair[axis] = value;
    this[side] = pair;
    this.changed();
    return this.send(this.held);
  }

  private setHeld(held: string[]): void {
    this.held = held;
    this.tapBase = [...held];
    this.changed();
  }

  private send(buttons: string[]): Promise<void> {
    return this.io.send([...buttons], this.left, this.right);
  }
}
