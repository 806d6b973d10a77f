// Global setup of the page tests: one chromium for the whole run, which every browser test file
// reaches over playwright's socket. Each test still gets a fresh context of its own; what is
// saved is a browser start per file (seconds on a loaded machine).

import { sep } from 'node:path';
import type { TestProject } from 'vitest/node';
import { launchChromiumServer } from './chromium';

declare module 'vitest' {
  export interface ProvidedContext {
    chromiumEndpoint?: string;
  }
}

export default async function setup(project: TestProject): Promise<(() => Promise<void>) | void> {
  // A run of the unit tests alone needs no browser.
  const { testFiles } = await project.globTestFiles();
  if (!testFiles.some((file) => file.includes(`${sep}tests${sep}browser${sep}`))) return;
  const server = await launchChromiumServer();
  project.provide('chromiumEndpoint', server.wsEndpoint());
  return () => server.close();
}
