import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { Pad, type PadIo } from '../../src/pages/controller';
import type { Stick } from '../../src/types';

type Sent = [number, string[], Stick, Stick] | [number, 'release'];

/** Records each command with the fake clock's time; each answers after `answerMs`. */
function io(answerMs = 5) {
  const sent: Sent[] = [];
  const pad: PadIo = {
    send: async (buttons, left, right) => {
      sent.push([Date.now(), buttons, left, right]);
      await new Promise((r) => setTimeout(r, answerMs));
    },
    release: async () => void sent.push([Date.now(), 'release']),
    sleep: (ms) => new Promise((r) => setTimeout(r, ms)),
  };
  return { sent, pad };
}

const buttons = (sent: Sent[]) => sent.map((s) => s[1]);

/** Runs the fake clock until the promise settles. */
async function settle(p: Promise<void>): Promise<void> {
  let done = false;
  void p.then(() => (done = true));
  while (!done) await vi.advanceTimersByTimeAsync(1);
}

beforeEach(() => {
  vi.useFakeTimers({ now: 0 });
});
afterEach(() => {
  vi.useRealTimers();
});

describe('pad taps', () => {
  it('taps A while B is held: A alone, then B again 90 ms after the answer', async () => {
    const { sent, pad: padIo } = io(5);
    const pad = new Pad(padIo);
    await settle(pad.toggle('b'));
    sent.length = 0;
    const t0 = Date.now();
    const done = pad.tap('a');
    await vi.advanceTimersByTimeAsync(94);
    expect(buttons(sent)).toEqual([['a']]);
    await vi.advanceTimersByTimeAsync(1);
    await settle(done);
    expect(sent.map(([t, b]) => [t - t0, b])).toEqual([
      [0, ['a']],
      [95, ['b']],
    ]);
  });

  it('restores the held set as it is when the tap ends', async () => {
    const { sent, pad: padIo } = io(0);
    const pad = new Pad(padIo);
    const done = pad.tap('a');
    await vi.advanceTimersByTimeAsync(10);
    await settle(pad.toggle('x'));
    await vi.advanceTimersByTimeAsync(100);
    await settle(done);
    expect(buttons(sent)).toEqual([['a'], ['x'], ['x']]);
  });

  it('Home tap sends HOME, then an empty pad 120 ms later, and keeps the held set', async () => {
    const { sent, pad: padIo } = io(0);
    const pad = new Pad(padIo);
    await settle(pad.toggle('b'));
    sent.length = 0;
    const t0 = Date.now();
    const done = pad.homeTap();
    await vi.advanceTimersByTimeAsync(119);
    expect(buttons(sent)).toEqual([['home']]);
    await vi.advanceTimersByTimeAsync(1);
    await settle(done);
    expect(sent.map(([t, b]) => [t - t0, b])).toEqual([
      [0, ['home']],
      [120, []],
    ]);
    expect(pad.held).toEqual(['b']);
  });

  it('Release all sends an empty pad once; the next tap restores the held buttons', async () => {
    const { sent, pad: padIo } = io(0);
    const pad = new Pad(padIo);
    await settle(pad.toggle('b'));
    await settle(pad.releaseAll());
    expect(pad.held).toEqual(['b']);
    const done = pad.tap('a');
    await vi.advanceTimersByTimeAsync(90);
    await settle(done);
    expect(buttons(sent)).toEqual([['b'], [], ['a'], ['b']]);
  });

  it('Detach empties the held set: a tap then ends with an empty pad', async () => {
    const { sent, pad: padIo } = io(0);
    const pad = new Pad(padIo);
    await settle(pad.toggle('b'));
    await settle(pad.toggle('zr'));
    await settle(pad.detach());
    expect(pad.held).toEqual([]);
    const done = pad.tap('a');
    await vi.advanceTimersByTimeAsync(90);
    await settle(done);
    expect(sent.map((s) => s[1])).toEqual([['b'], ['b', 'zr'], 'release', ['a'], []]);
  });
});

describe('pad toggles and sticks', () => {
  it('toggles in press order and sends the sticks as they stand', async () => {
    const { sent, pad: padIo } = io(0);
    const changes: string[][] = [];
    const pad = new Pad(padIo, () => changes.push([...pad.held]));
    await settle(pad.toggle('zr'));
    await settle(pad.toggle('a'));
    await settle(pad.stick('left', 0, -0.35));
    await settle(pad.stick('right', 1, 1));
    await settle(pad.toggle('zr'));
    expect(sent.map((s) => s.slice(1))).toEqual([
      [['zr'], [0, 0], [0, 0]],
      [['zr', 'a'], [0, 0], [0, 0]],
      [['zr', 'a'], [-0.35, 0], [0, 0]],
      [['zr', 'a'], [-0.35, 0], [0, 1]],
      [['a'], [-0.35, 0], [0, 1]],
    ]);
    expect(changes.at(-1)).toEqual(['a']);
  });
});
