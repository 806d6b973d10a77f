// The page's only link to the back end: the bridge object that the window puts on
// `window` before this script runs (see BRIDGE.md for the contract).

export interface BridgeEvent<T = unknown> {
  event?: string;
  id?: number;
  payload: T;
}

export interface Bridge {
  /** Resolves with the command's JSON result; rejects with the error's text. */
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  /** Registers a callback and gives the number under which the window calls it. */
  transformCallback(callback: (event: BridgeEvent) => void, once?: boolean): number;
}

export const BRIDGE_GLOBAL = '__QUORVEX_BRIDGE__';

declare global {
  interface Window {
    __QUORVEX_BRIDGE__?: Bridge;
  }
}

export const NO_BRIDGE = 'no back-end bridge on this page';

// Looked up on every call: a mock back end may install its bridge after this module ran.
function currentBridge(): Bridge | undefined {
  return window[BRIDGE_GLOBAL];
}

export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = currentBridge();
  if (!bridge) return Promise.reject(NO_BRIDGE);
  return bridge.invoke(cmd, args) as Promise<T>;
}

export type Unlisten = () => Promise<void>;

/** Calls handler with each event's payload until the returned function is called. */
export async function listen<T>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  const bridge = currentBridge();
  if (!bridge) throw NO_BRIDGE;
  const callbackId = bridge.transformCallback((e) => handler(e.payload as T));
  const eventId = await invoke<number>('plugin:event|listen', {
    event,
    handler: callbackId,
    target: { kind: 'Any' },
  });
  return () => invoke<void>('plugin:event|unlisten', { event, eventId });
}

/** How a failure is shown: the rejection value as text. */
export function errorText(error: unknown): string {
  return String(error);
}
