// The browser-only mock back end is a chunk of its own that installs its bridge object before
// the frame is drawn; it is loaded only when the page address has the query `mock`.

export function wantsMock(search: string): boolean {
  return new URLSearchParams(search).has('mock');
}

export function loadMock(): Promise<unknown> {
  return import('./mock');
}
