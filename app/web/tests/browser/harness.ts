// Serves the built page on loopback and opens it in Debian's chromium with a test bridge of
// its own in place of the window's.

import { existsSync } from 'node:fs';
import { readFile } from 'node:fs/promises';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';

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

const CHROMIUM_FLAGS = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--no-first-run',
  '--disable-quic',
  '--disable-sync',
  // Nothing but loopback resolves: the stylesheet's web fonts must not leave the machine.
  '--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1',
];

export function launchChromium(): Promise<Browser> {
  // Playwright gives every launch a fresh, temporary --user-data-dir of its own.
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_FLAGS,
    timeout: 30_000,
  });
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
  reducedMotion?: 'reduce' | 'no-preference';
  installClock?: boolean;
  userAgent?: string;
}

export async function openPage(
  browser: Browser,
  server: DistServer,
  setup: BridgeSetup,
  options: OpenOptions = {},
): Promise<OpenPage> {
  const context = await browser.newContext({
    viewport: options.viewport ?? { width: 1280, height: 840 },
    reducedMotion: options.reducedMotion ?? 'no-preference',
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
  const consoleLines: string[] = [];
  page.on('console', (m) => consoleLines.push(m.text()));
  page.on('pageerror', (e) => consoleLines.push(`pageerror: ${e.message}`));
  if (options.installClock) await page.clock.install();
  await page.addInitScript(installTestBridge, setup);
  await page.goto(`${server.origin}/index.html`);
  return {
    context,
    page,
    consoleLines,
    blockedHosts,
    calls: () => page.evaluate(() => (window as unknown as { __test: { calls: Call[] } }).__test.calls),
    emit: (event, payload) =>
      page.evaluate(
        ([e, p]) => (window as unknown as { __test: { emit(e: string, p: unknown): void } }).__test.emit(e, p),
        [event, payload] as const,
      ),
  };
}
