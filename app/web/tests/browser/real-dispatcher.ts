// The application's own dispatcher (quorvex_dispatch_stdio, path in QUORVEX_DISPATCH) as a
// child process for the real-back-end page tests: one request a line in, one answer or event a
// line out.

import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { tmpdir } from 'node:os';
import { createInterface } from 'node:readline';
import type { Browser } from 'playwright-core';
import { openForwardedPage, type DistServer, type ForwardAnswer, type ForwardedPage, type OpenOptions } from './harness';

export const DISPATCH_HELPER = process.env.QUORVEX_DISPATCH;

export interface DispatcherFolders {
  home: string;
  /** XDG_DATA_HOME: config.json lives in quorvex-switch/ under it. */
  data: string;
}

/** The real dispatcher with home and data folders of its own; keeps every command it was sent. */
export class RealBackend {
  private readonly child: ChildProcessWithoutNullStreams;
  private readonly waiting = new Map<number, (a: ForwardAnswer) => void>();
  private next = 1;
  /** Answers read so far, handed to onEvent with each event. */
  private answers = 0;
  onEvent: (event: string, payload: unknown, answersBefore: number) => void = () => {};
  readonly calls: [string, Record<string, unknown>][] = [];

  constructor(helper: string, folders: DispatcherFolders) {
    this.child = spawn(helper, [], {
      env: { PATH: process.env.PATH ?? '/usr/bin:/bin', HOME: folders.home, XDG_DATA_HOME: folders.data, TMPDIR: tmpdir() },
    });
    createInterface({ input: this.child.stdout }).on('line', (line) => {
      const m = JSON.parse(line) as { id?: number; ok?: unknown; error?: string; event?: string; payload?: unknown };
      if (m.event !== undefined) return this.onEvent(m.event, m.payload, this.answers);
      this.answers++;
      const done = this.waiting.get(m.id!);
      this.waiting.delete(m.id!);
      done?.(m.error !== undefined ? { error: m.error } : { ok: m.ok });
    });
  }

  call(cmd: string, args: Record<string, unknown>): Promise<ForwardAnswer> {
    const id = this.next++;
    this.calls.push([cmd, args]);
    return new Promise((resolve) => {
      this.waiting.set(id, resolve);
      this.child.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
    });
  }

  stop(): Promise<void> {
    return new Promise((resolve) => {
      this.child.once('exit', () => resolve());
      this.child.stdin.end();
    });
  }
}

/** Opens the built page with every command going to the back end and its events coming back,
 * each event after the answers the back end wrote before it, as one channel keeps them. */
export async function openOnBackend(
  browser: Browser,
  server: DistServer,
  backend: RealBackend,
  options: OpenOptions = {},
): Promise<ForwardedPage> {
  const opened = await openForwardedPage(browser, server, (cmd, args) => backend.call(cmd, args), options);
  let events = Promise.resolve();
  backend.onEvent = (event, payload, answersBefore) => {
    events = events
      .then(() => opened.answersIn(answersBefore))
      .then(() => opened.deliver(event, payload))
      .catch(() => {});
  };
  await opened.page.locator('.app').waitFor({ timeout: 30_000 });
  return opened;
}
