// Debian's chromium as the page tests start it. No vitest here: the global setup, which runs
// outside the test workers, starts it too.

import { chromium, type Browser, type BrowserServer } from 'playwright-core';

export const CHROMIUM_FLAGS = [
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

const LAUNCH = {
  executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
  headless: true,
  args: CHROMIUM_FLAGS,
  timeout: 60_000,
};

export function launchChromium(): Promise<Browser> {
  // Playwright gives every launch a fresh, temporary --user-data-dir of its own.
  return chromium.launch(LAUNCH);
}

/** A chromium that test files reach through connectChromium (see chromium-server.ts). */
export function launchChromiumServer(): Promise<BrowserServer> {
  return chromium.launchServer(LAUNCH);
}
