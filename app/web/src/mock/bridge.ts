// The mock's stand-in for the window's bridge: the same two operations, with the window's own
// listen and unlisten commands, delivering events as the window does ({payload}).

import type { Bridge, BridgeEvent } from '../bridge';
import { MockBackend, type MockClock } from './backend';

type Callback = (event: BridgeEvent) => void;

export function createMockBridge(target: Record<string, unknown>, clock?: MockClock): Bridge {
  const callbacks = new Map<number, Callback>();
  const listeners = new Map<number, { event: string; handler: number }>();
  let next = 1;

  const deliver = (event: string, payload: unknown) => {
    for (const [id, l] of [...listeners]) {
      if (l.event === event) callbacks.get(l.handler)?.({ event, id, payload });
    }
  };
  const backend = new MockBackend(deliver, clock);

  return {
    invoke(cmd, args) {
      const a = args ?? {};
      if (cmd === 'plugin:event|listen') {
        const id = next++;
        listeners.set(id, { event: String(a.event), handler: Number(a.handler) });
        return Promise.resolve(id);
      }
      if (cmd === 'plugin:event|unlisten') {
        listeners.delete(Number(a.eventId));
        return Promise.resolve(null);
      }
      try {
        // Answers are copies: the page must not share objects with the mock's state.
        return Promise.resolve(structuredClone(backend.handle(cmd, a)));
      } catch (error) {
        return Promise.reject(String(error));
      }
    },
    transformCallback(callback) {
      const id = next++;
      callbacks.set(id, callback);
      target[`_${id}`] = callback;
      return id;
    },
  };
}
