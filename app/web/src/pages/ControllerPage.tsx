// Section "controller": an on-screen gamepad for sys-con's network controller. Clicks hold a
// button until clicked again; the keyboard and the preset buttons tap.

import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useMemo, useReducer, useRef } from 'preact/hooks';
import { api } from '../api';
import { errorText } from '../bridge';
import type { Stick } from '../types';
import { Button } from '../widgets/Button';
import { Chip } from '../widgets/Chip';
import { Panel } from '../widgets/Panel';
import './controller.css';
import { KEY_BUTTONS, Pad, type Side } from './controller';
import type { PageProps } from './types';

export function ControllerPage({ snap, toast }: PageProps) {
  const { syscon_addr: addr, syscon_port: port } = snap.config;
  // The pad talks to the address of the snapshot in force when it sends.
  const target = useRef({ addr, port });
  target.current = { addr, port };
  const toastRef = useRef(toast);
  toastRef.current = toast;
  const [, bump] = useReducer((n: number) => n + 1, 0);
  const redraw = () => bump(undefined);

  const pad = useMemo(
    () =>
      new Pad(
        {
          send: (buttons, left, right) =>
            api.padSet(target.current.addr, target.current.port, buttons, left, right).then(
              () => {},
              (error: unknown) => toastRef.current(`pad: ${errorText(error)}`),
            ),
          release: () =>
            api.padRelease(target.current.addr, target.current.port).then(
              () => toastRef.current('pad detached'),
              (error: unknown) => toastRef.current(`detach failed: ${errorText(error)}`),
            ),
          sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
        },
        redraw,
      ),
    [],
  );

  // The key map lives only while this page is shown; bound as the page is drawn, so a key pressed
  // right after the switch is not lost to a late effect.
  useLayoutEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const name = KEY_BUTTONS[e.code];
      if (name === undefined) return;
      e.preventDefault();
      if (!e.repeat) void pad.tap(name);
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [pad]);

  const held = (name: string) => pad.held.includes(name);
  const hold = (name: string) => () => void pad.toggle(name);
  const tap = (name: string) => () => void pad.tap(name);
  const shown = port === 0 ? 56789 : port;

  return (
    <div class="page controller">
      <header class="page__head controller__head">
        <h1 class="page__title">Virtual controller</h1>
        <div class="controller__target">
          {addr ? (
            <Chip tone="good" title={`${addr}:${port}`}>
              <span class="ellipsis">{`${addr}:${port}`}</span>
            </Chip>
          ) : (
            <Chip tone="bad">sys-con address not set</Chip>
          )}
          <Button small onClick={() => void pad.detach()}>
            Detach pad
          </Button>
        </div>
      </header>

      <section class="card pad" aria-label="Pad">
        <div class="pad__side">
          <Shoulders buttons={LEFT_SHOULDERS} held={held} press={hold} />
          <div class="pad__grid pad__grid--dpad">
            {DIRECTIONS.map(([name, label, turn]) => (
              <PadButton key={name} name={name} label={label} kind="dir" held={held(name)} onPress={hold(name)}>
                <Arrow turn={turn} />
              </PadButton>
            ))}
          </div>
        </div>

        <div class="pad__middle">
          <PadButton name="minus" label="-" kind="pill" held={held('minus')} onPress={hold('minus')} />
          <Sticks side="left" pad={pad} />
          <PadButton name="plus" label="+" kind="pill" held={held('plus')} onPress={hold('plus')} />
        </div>

        <div class="pad__side">
          <Shoulders buttons={RIGHT_SHOULDERS} held={held} press={hold} />
          <div class="pad__grid pad__grid--face">
            {(['x', 'y', 'a', 'b'] as const).map((name) => (
              <PadButton
                key={name}
                name={name}
                label={name.toUpperCase()}
                kind="face"
                held={held(name)}
                onPress={hold(name)}
              />
            ))}
          </div>
        </div>
      </section>

      <section class="card presets" aria-label="Right stick and presets">
        <Sticks side="right" pad={pad} />
        <div class="presets__buttons">
          <Button small onClick={tap('home')}>
            Home
          </Button>
          <Button small onClick={tap('capture')}>
            Capture
          </Button>
          <Button small onClick={tap('l')}>
            L
          </Button>
          <Button small onClick={tap('r')}>
            R
          </Button>
          <Button small onClick={() => void pad.homeTap()}>
            Home tap
          </Button>
        </div>
      </section>

      <Panel title="How this works">
        <p class="controller__help">
          The pad is sys-con's network controller: UDP packets to {shown} on the console. Install sys-con, add{' '}
          <span class="mono">network_controller=1</span> to its config, and keep the PC and console on the same
          network. Buttons stay held until you click them again or press Detach. A game can ignore input while the
          HOME menu is open.
        </p>
        <div class="controller__help-buttons">
          <Button small onClick={tap('home')}>
            Send HOME
          </Button>
          <Button small onClick={() => void pad.releaseAll()}>
            Release all
          </Button>
        </div>
      </Panel>
    </div>
  );
}

const LEFT_SHOULDERS: [string, string][] = [
  ['l', 'L'],
  ['zl', 'ZL'],
];
const RIGHT_SHOULDERS: [string, string][] = [
  ['zr', 'ZR'],
  ['r', 'R'],
];
// Name, accessible label and the arrow's turn in degrees.
const DIRECTIONS: [string, string, number][] = [
  ['up', 'Up', 0],
  ['left', 'Left', 270],
  ['right', 'Right', 90],
  ['down', 'Down', 180],
];

interface ShouldersProps {
  buttons: [string, string][];
  held: (name: string) => boolean;
  press: (name: string) => () => void;
}

function Shoulders({ buttons, held, press }: ShouldersProps) {
  return (
    <div class="pad__shoulders">
      {buttons.map(([name, label]) => (
        <PadButton key={name} name={name} label={label} kind="shoulder" held={held(name)} onPress={press(name)} />
      ))}
    </div>
  );
}

type Kind = 'shoulder' | 'dir' | 'face' | 'pill';

interface PadButtonProps {
  name: string;
  label: string;
  kind: Kind;
  held: boolean;
  onPress: () => void;
  children?: ComponentChildren;
}

/** A pad button that toggles when the pointer goes down on it (pills: on click); Space or
 * Enter on a focused button toggles it too. */
function PadButton({ name, label, kind, held, onPress, children }: PadButtonProps) {
  const onPointer = kind !== 'pill';
  return (
    <button
      type="button"
      class={`padbtn padbtn--${kind} padbtn--${name}${held ? ' is-held' : ''}`}
      aria-label={children ? label : undefined}
      aria-pressed={held}
      title={children ? label : undefined}
      data-button={name}
      onPointerDown={
        onPointer
          ? (e) => {
              if (e.button !== 0) return;
              e.preventDefault();
              onPress();
            }
          : undefined
      }
      // A click without a pointer press before it comes from the keyboard.
      onClick={(e) => {
        if (!onPointer || e.detail === 0) onPress();
      }}
    >
      {children ?? label}
    </button>
  );
}

function Arrow({ turn }: { turn: number }) {
  return (
    <svg width="14" height="14" viewBox="0 0 14 14" aria-hidden="true" style={{ transform: `rotate(${turn}deg)` }}>
      <path d="M7 3 12 10H2z" fill="currentColor" />
    </svg>
  );
}

function Sticks({ side, pad }: { side: Side; pad: Pad }) {
  const letter = side === 'left' ? 'L' : 'R';
  const pair: Stick = pad[side];
  return (
    <div class={`sticks sticks--${side}`}>
      {([0, 1] as const).map((axis) => (
        <label class="stick" key={axis}>
          <span class="stick__label mono">{`${letter} ${axis === 0 ? 'x' : 'y'} ${pair[axis].toFixed(2)}`}</span>
          <input
            class="stick__range"
            type="range"
            min={-1}
            max={1}
            step={0.05}
            value={pair[axis]}
            onInput={(e) => void pad.stick(side, axis, Number(e.currentTarget.value))}
          />
        </label>
      ))}
    </div>
  );
}
