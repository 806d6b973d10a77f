/** Asks the user through the browser's confirmation dialog (a native dialog in the window). */
export function confirmAction(question: string, detail: string): boolean {
  return window.confirm(`${question}\n\n${detail}`);
}
