// The browser-only mock back end is a chunk of its own that installs its bridge object before
// the frame is drawn; it is loaded only when the page address has the query `mock`.
// No mock is built yet, so no loader is set and the query changes nothing.

export type MockLoader = () => Promise<unknown>;

export const mockLoader: MockLoader | null = null;

export function wantsMock(search: string): boolean {
  return new URLSearchParams(search).has('mock');
}
