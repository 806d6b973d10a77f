// Serves the built page on loopback and opens it in Debian's chromium with a test bridge of
// its own in place of the window's.

import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, join, normalize } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, beforeAll, inject } from 'vitest';
import { launchChromium } from './chromium';

export { launchChromium };

export const DIST = fileURLToPath(new URL('../../dist', import.meta.url));

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
};

export interface DistServer {
  origin: string;
  /** Paths asked for, in order. */
  requests: string[];
  close(): Promise<void>;
}

export async function serveDist(): Promise<DistServer> {
  if (!existsSync(join(DIST, 'index.html'))) throw new Error(`no page build in ${DIST}; run npm run build`);
  const requests: string[] = [];
  const server: Server = createServer(async (req, res) => {
    const path = new URL(req.url ?? '/', 'http://127.0.0.1').pathname;
    requests.push(path);
    const file = normalize(join(DIST, path === '/' ? 'index.html' : path));
    const type = TYPES[extname(file)];
    if (!file.startsWith(DIST) || !type) {
      res.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' }).end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}

/** The run's shared chromium when the global setup started one, else a chromium of its own.
 * Closing what this gives only disconnects from a shared one, closing the contexts it made. */
export function connectChromium(): Promise<Browser> {
  const endpoint = inject('chromiumEndpoint');
  return endpoint ? chromium.connect(endpoint, { timeout: 60_000 }) : launchChromium();
}

/** The browser and the page server of a test file (or suite): started before its tests,
 * stopped after them. */
export function useBrowser(): { readonly browser: Browser; readonly server: DistServer } {
  const env = {} as { browser: Browser; server: DistServer };
  beforeAll(async () => {
    env.server = await serveDist();
    env.browser = await connectChromium();
  });
  afterAll(async () => {
    await env.browser?.close();
    await env.server?.close();
  });
  return env;
}

export interface BridgeSetup {
  /** Answers by command name; a command not listed answers null. */
  answers?: Record<string, unknown>;
  /** Error texts by command name: the call is rejected with the text. */
  failures?: Record<string, string>;
  /** Hold every snapshot call until window.__test.releaseSnapshots() is called. */
  holdSnapshot?: boolean;
}

export type Call = [string, Record<string, unknown> | undefined];

// Runs in the page before its script: the same surface the window injects.
function installTestBridge(setup: BridgeSetup): void {
  const callbacks = new Map<number, (e: unknown) => void>();
  const listeners = new Map<number, { event: string; handler: number }>();
  const calls: unknown[] = [];
  const held: (() => void)[] = [];
  let next = 1;
  let holding = !!setup.holdSnapshot;
  const answer = (cmd: string): Promise<unknown> => {
    const failure = setup.failures?.[cmd];
    if (failure !== undefined) return Promise.reject(failure);
    return Promise.resolve(structuredClone(setup.answers?.[cmd] ?? null));
  };
  const w = window as unknown as Record<string, unknown>;
  w.__test = {
    calls,
    listeners,
    setAnswer(cmd: string, value: unknown) {
      setup.answers = { ...setup.answers, [cmd]: value };
    },
    setFailure(cmd: string, text: string) {
      setup.failures = { ...setup.failures, [cmd]: text };
    },
    releaseSnapshots() {
      holding = false;
      for (const go of held.splice(0)) go();
    },
    emit(event: string, payload: unknown) {
      for (const [id, l] of listeners) {
        if (l.event === event) callbacks.get(l.handler)?.({ event, id, payload: structuredClone(payload) });
      }
    },
  };
  w.__QUORVEX_BRIDGE__ = {
    invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> {
      calls.push([cmd, args === undefined ? undefined : structuredClone(args)]);
      if (cmd === 'plugin:event|listen') {
        const a = args as { event: string; handler: number };
        const id = next++;
        listeners.set(id, { event: a.event, handler: a.handler });
        return Promise.resolve(id);
      }
      if (cmd === 'plugin:event|unlisten') {
        listeners.delete((args as { eventId: number }).eventId);
        return Promise.resolve(null);
      }
      if (cmd === 'snapshot' && holding) return new Promise((resolve) => held.push(() => resolve(answer(cmd))));
      return answer(cmd);
    },
    transformCallback(callback: (e: unknown) => void): number {
      const id = next++;
      callbacks.set(id, callback);
      w[`_${id}`] = callback;
      return id;
    },
  };
}

export interface OpenPage {
  context: BrowserContext;
  page: Page;
  consoleLines: string[];
  /** Hosts other than 127.0.0.1 that the page tried to reach (all refused). */
  blockedHosts: Set<string>;
  calls(): Promise<Call[]>;
  emit(event: string, payload: unknown): Promise<void>;
}

export interface OpenOptions {
  viewport?: { width: number; height: number };
  /** 'reduce' unless told: the page's endless decorations keep a software-painted chromium
   * near a full core busy, which a loaded machine cannot spare. A test of the motion itself
   * asks for 'no-preference'. */
  reducedMotion?: 'reduce' | 'no-preference';
  installClock?: boolean;
  userAgent?: string;
}

interface Opened {
  context: BrowserContext;
  page: Page;
  consoleLines: string[];
  blockedHosts: Set<string>;
}

// Runs in the page before its script: records each text the notice line shows, so that a test
// still reads a notice that its 4.6 s timer took away while a loaded machine ran the test slowly.
function recordNotices(): void {
  const shown: string[] = [];
  (window as unknown as { __notices: string[] }).__notices = shown;
  new MutationObserver(() => {
    const text = document.querySelector('.notice__text')?.textContent;
    if (text != null && text !== shown.at(-1)) shown.push(text);
  }).observe(document, { subtree: true, childList: true, characterData: true });
}

/** The text the notice line showed last (null before the first), whether or not it is still shown. */
export function lastNotice(page: Page): Promise<string | null> {
  return page.evaluate(() => (window as unknown as { __notices: string[] }).__notices.at(-1) ?? null);
}

/** Resolves once the page has run what it was already handed and drawn the outcome: a task
 * after its next frame. For checking that something did not happen, without a fixed pause. */
export function settled(page: Page): Promise<void> {
  return page.evaluate(() => new Promise<void>((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));
}

// A fresh context whose page reaches nothing but loopback, with its console lines kept.
async function newPage(browser: Browser, options: OpenOptions): Promise<Opened> {
  const context = await browser.newContext({
    viewport: options.viewport ?? { width: 1280, height: 840 },
    reducedMotion: options.reducedMotion ?? 'reduce',
    userAgent: options.userAgent,
  });
  const blockedHosts = new Set<string>();
  await context.route('**/*', (route) => {
    const url = new URL(route.request().url());
    if (url.hostname === '127.0.0.1') return route.continue();
    blockedHosts.add(url.hostname);
    return route.abort('blockedbyclient');
  });
  const page = await context.newPage();
  await page.addInitScript(recordNotices);
  const consoleLines: string[] = [];
  page.on('console', (m) => consoleLines.push(m.text()));
  page.on('pageerror', (e) => consoleLines.push(`pageerror: ${e.message}`));
  if (options.installClock) await page.clock.install();
  return { context, page, consoleLines, blockedHosts };
}

export async function openPage(
  browser: Browser,
  server: DistServer,
  setup: BridgeSetup,
  options: OpenOptions = {},
): Promise<OpenPage> {
  const opened = await newPage(browser, options);
  const { page } = opened;
  await page.addInitScript(installTestBridge, setup);
  await page.goto(`${server.origin}/index.html`);
  return {
    ...opened,
    calls: () => page.evaluate(() => (window as unknown as { __test: { calls: Call[] } }).__test.calls),
    emit: (event, payload) =>
      page.evaluate(
        ([e, p]) => (window as unknown as { __test: { emit(e: string, p: unknown): void } }).__test.emit(e, p),
        [event, payload] as const,
      ),
  };
}

/** A command that reached the mock, with the page's clock (ms) when it was sent. */
export type TimedCall = [string, Record<string, unknown> | undefined, number];

interface MockRecorder {
  calls: TimedCall[];
  listeners: Map<number, { event: string; handler: number }>;
  failures: Record<string, string>;
  held: Map<string, (() => void)[]>;
  hold(cmd: string): void;
  release(cmd: string): void;
  emit(event: string, payload: unknown): void;
  /** Job ends (a "job://job" whose state is not running) held back while true, in order. */
  holdingEnds: boolean;
  heldEnds: (() => void)[];
  releaseEnds(): void;
}

interface InstalledBridge {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  transformCallback(callback: (e: unknown) => void): number;
}

// Runs in the page before its script: wraps the bridge that the mock module installs, so that
// every command it is sent is recorded; a command given a failure is rejected with that text
// before it reaches the mock, a held command waits for its release, and job ends can be held
// back so that a test sees what comes before them however slowly the machine runs.
function installMockRecorder({ failures, holdJobEnds }: { failures: Record<string, string>; holdJobEnds: boolean }): void {
  const w = window as unknown as Record<string, unknown>;
  const listeners = new Map<number, { event: string; handler: number }>();
  const recorder: MockRecorder = {
    calls: [],
    listeners,
    failures,
    held: new Map(),
    hold(cmd) {
      if (!recorder.held.has(cmd)) recorder.held.set(cmd, []);
    },
    release(cmd) {
      const waiting = recorder.held.get(cmd) ?? [];
      recorder.held.delete(cmd);
      for (const go of waiting) go();
    },
    emit(event, payload) {
      for (const [id, l] of listeners) {
        if (l.event !== event) continue;
        const fn = w[`_${l.handler}`] as ((e: unknown) => void) | undefined;
        fn?.({ event, id, payload: structuredClone(payload) });
      }
    },
    holdingEnds: holdJobEnds,
    heldEnds: [],
    releaseEnds() {
      recorder.holdingEnds = false;
      for (const deliver of recorder.heldEnds.splice(0)) deliver();
    },
  };
  w.__mock = recorder;
  let bridge: InstalledBridge | undefined;
  Object.defineProperty(window, '__QUORVEX_BRIDGE__', {
    configurable: true,
    get: () => bridge,
    set(mock: InstalledBridge) {
      bridge = {
        ...mock,
        transformCallback(callback: (e: unknown) => void): number {
          return mock.transformCallback((e: unknown) => {
            const { event, payload } = e as { event?: string; payload?: { state?: unknown } };
            if (recorder.holdingEnds && event === 'job://job' && payload?.state !== 'running') {
              recorder.heldEnds.push(() => callback(e));
              return;
            }
            callback(e);
          });
        },
        async invoke(cmd, args) {
          const isEvent = cmd.startsWith('plugin:event|');
          if (!isEvent) recorder.calls.push([cmd, args === undefined ? undefined : structuredClone(args), performance.now()]);
          const waiting = recorder.held.get(cmd);
          if (waiting) await new Promise<void>((go) => waiting.push(go));
          const failure = recorder.failures[cmd];
          if (failure !== undefined) throw failure;
          const answer = await mock.invoke(cmd, args);
          if (cmd === 'plugin:event|listen') {
            const a = args as { event: string; handler: number };
            listeners.set(answer as number, { event: a.event, handler: a.handler });
          }
          if (cmd === 'plugin:event|unlisten') listeners.delete((args as { eventId: number }).eventId);
          return answer;
        },
      };
    },
  });
}

export interface MockPage extends Opened {
  /** Commands that reached the mock (event commands left out), in order. */
  calls(): Promise<Call[]>;
  timedCalls(): Promise<TimedCall[]>;
  /** Forgets the commands recorded so far. */
  clearCalls(): Promise<void>;
  /** Delivers an event through the listeners the page registered with the mock. */
  emit(event: string, payload: unknown): Promise<void>;
  /** From now on the command is rejected with the text, without reaching the mock; null ends that. */
  fail(cmd: string, text: string | null): Promise<void>;
  /** Calls of the command wait until release. */
  hold(cmd: string): Promise<void>;
  release(cmd: string): Promise<void>;
  /** Delivers the job ends held so far (see MockOptions.holdJobEnds), in order; later ones come at once. */
  releaseJobEnds(): Promise<void>;
}

export interface MockOptions extends OpenOptions {
  failures?: Record<string, string>;
  /** Hold the end of every job until releaseJobEnds: the fake jobs end on a timer that a slow
   * machine can outrun, replacing the notices and lists a test is looking at. */
  holdJobEnds?: boolean;
}

type MockWindow = { __mock: MockRecorder };

/** Opens the built page with the query `mock` and records the commands that reach the mock. */
export async function openMockPage(browser: Browser, server: DistServer, options: MockOptions = {}): Promise<MockPage> {
  const opened = await newPage(browser, options);
  const { page } = opened;
  await page.addInitScript(installMockRecorder, { failures: options.failures ?? {}, holdJobEnds: !!options.holdJobEnds });
  await page.goto(`${server.origin}/index.html?mock`);
  await page.locator('.app').waitFor();
  await page.waitForFunction(() => document.querySelector('.workspace .page') !== null);
  await page.waitForFunction(() => (window as unknown as MockWindow).__mock.listeners.size === 2);
  const timedCalls = () => page.evaluate(() => (window as unknown as MockWindow).__mock.calls);
  return {
    ...opened,
    timedCalls,
    calls: async () => (await timedCalls()).map(([cmd, args]) => [cmd, args] as Call),
    clearCalls: () => page.evaluate(() => void (window as unknown as MockWindow).__mock.calls.splice(0)),
    emit: (event, payload) =>
      page.evaluate(([e, p]) => (window as unknown as MockWindow).__mock.emit(e, p), [event, payload] as const),
    fail: (cmd, text) =>
      page.evaluate(
        ([c, t]) => {
          const failures = (window as unknown as MockWindow).__mock.failures;
          if (t === null) delete failures[c];
          else failures[c] = t;
        },
        [cmd, text] as const,
      ),
    hold: (cmd) => page.evaluate((c) => (window as unknown as MockWindow).__mock.hold(c), cmd),
    release: (cmd) => page.evaluate((c) => (window as unknown as MockWindow).__mock.release(c), cmd),
    releaseJobEnds: () => page.evaluate(() => (window as unknown as MockWindow).__mock.releaseEnds()),
  };
}

/** A back end that answers the page's commands: {ok: answer} or {error: text}. */
export type ForwardAnswer = { ok: unknown } | { error: string };
export type Forward = (cmd: string, args: Record<string, unknown>) => Promise<ForwardAnswer>;

// Runs in the page before its script: a bridge that hands every command to the test (through
// the exposed function __forward) and keeps the event listeners itself. Answers come back
// through __answer, on the same road as the events, so the page sees them in the order sent.
function installForwardingBridge(): void {
  const w = window as unknown as Record<string, unknown>;
  const callbacks = new Map<number, (e: unknown) => void>();
  const listeners = new Map<number, { event: string; handler: number }>();
  const waiting = new Map<number, (a: ForwardAnswer) => void>();
  let next = 1;
  let nextCall = 1;
  const forward = w.__forward as (call: number, cmd: string, args: Record<string, unknown>) => Promise<void>;
  w.__deliver = (event: string, payload: unknown) => {
    for (const [id, l] of listeners) if (l.event === event) callbacks.get(l.handler)?.({ event, id, payload });
  };
  w.__answer = (call: number, answer: ForwardAnswer) => {
    waiting.get(call)?.(answer);
    waiting.delete(call);
  };
  w.__QUORVEX_BRIDGE__ = {
    async invoke(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
      if (cmd === 'plugin:event|listen') {
        const id = next++;
        listeners.set(id, { event: String(args.event), handler: Number(args.handler) });
        return id;
      }
      if (cmd === 'plugin:event|unlisten') {
        listeners.delete(Number(args.eventId));
        return null;
      }
      const call = nextCall++;
      const answered = new Promise<ForwardAnswer>((resolve) => waiting.set(call, resolve));
      void forward(call, cmd, args);
      const answer = await answered;
      if ('error' in answer) throw answer.error;
      return answer.ok;
    },
    transformCallback(callback: (e: unknown) => void): number {
      const id = next++;
      callbacks.set(id, callback);
      w[`_${id}`] = callback;
      return id;
    },
  };
}

export interface ForwardedPage extends Opened {
  /** Commands the page sent, in order. */
  calls: Call[];
  /** Sends an event on after every answer already given by `forward`, as the window does. */
  deliver(event: string, payload: unknown): Promise<void>;
}

/** Opens the built page with a bridge that hands every command to `forward`. */
export async function openForwardedPage(
  browser: Browser,
  server: DistServer,
  forward: Forward,
  options: OpenOptions = {},
): Promise<ForwardedPage> {
  const opened = await newPage(browser, options);
  const { page } = opened;
  const calls: Call[] = [];
  // One road into the page for answers and events: each waits for the one before it.
  let road: Promise<unknown> = Promise.resolve();
  const send = (fn: () => Promise<unknown>): Promise<void> => {
    const sent = road.then(fn);
    road = sent.catch(() => {});
    return sent.then(() => {});
  };
  await page.exposeFunction('__forward', (call: number, cmd: string, args: Record<string, unknown>) => {
    calls.push([cmd, args]);
    void forward(cmd, args).then((answer) =>
      send(() =>
        page.evaluate(
          ([c, a]) => (window as unknown as { __answer(c: number, a: ForwardAnswer): void }).__answer(c, a),
          [call, answer] as const,
        ),
      ).catch(() => {}),
    );
  });
  await page.addInitScript(installForwardingBridge);
  await page.goto(`${server.origin}/index.html`);
  return {
    ...opened,
    calls,
    // A turn of the event loop first: every answer read before the event has settled its promise
    // and taken its place on the road by then.
    deliver: (event, payload) =>
      new Promise<void>((resolve) => setImmediate(resolve)).then(() =>
        send(() =>
          page.evaluate(
            ([e, p]) => (window as unknown as { __deliver(e: string, p: unknown): void }).__deliver(e, p),
            [event, payload] as const,
          ),
        ),
      ),
  };
}

/** The application's real dispatcher (quorvex_dispatch_stdio) as a child process: one request a
 * line in, one answer or event a line out, in the order the dispatcher wrote them. */
export class StdioDispatcher {
  private next = 1;
  private readonly waiting = new Map<number, (a: ForwardAnswer) => void>();
  private readonly child: ChildProcessWithoutNullStreams;
  onEvent: (name: string, payload: unknown) => void = () => {};
  /** Commands sent, in order. */
  readonly calls: [string, unknown][] = [];

  constructor(helper: string, env: Record<string, string>) {
    this.child = spawn(helper, [], { env });
    createInterface({ input: this.child.stdout }).on('line', (line) => {
      const m = JSON.parse(line) as { id?: number; ok?: unknown; error?: string; event?: string; payload?: unknown };
      if (m.event !== undefined) return this.onEvent(m.event, m.payload);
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
