// Entry of the browser-only mock back end (its own chunk, loaded only with the query `mock`):
// puts a bridge answering from canned data on the window in place of the window's.

import type {} from './bridge';
import { createMockBridge } from './mock/bridge';

window.__QUORVEX_BRIDGE__ = createMockBridge(window as unknown as Record<string, unknown>);
