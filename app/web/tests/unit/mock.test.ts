import { describe, expect, it } from 'vitest';
import { FAKE_JOB_MS, listingKey, MockBackend } from '../../src/mock/backend';
import { createMockBridge } from '../../src/mock/bridge';
import type { BridgeEvent } from '../../src/bridge';
import type { AppSnapshot, Config, FileEntry, Job } from '../../src/types';

/** A clock whose timers run only when the test says so. */
function manualClock() {
  let nowMs = 1_800_000_000_000;
  const timers: { at: number; fn: () => void }[] = [];
  return {
    now: () => nowMs / 1000,
    setTimeout: (fn: () => void, ms: number) => void timers.push({ at: nowMs + ms, fn }),
    advance(ms: number) {
      nowMs += ms;
      const now = nowMs;
      for (const t of timers.filter((t) => t.at <= now)) {
        timers.splice(timers.indexOf(t), 1);
        t.fn();
      }
    },
  };
}

function backend() {
  const events: [string, Job][] = [];
  const clock = manualClock();
  const mock = new MockBackend((name, payload) => events.push([name, structuredClone(payload) as Job]), clock);
  return { mock, events, clock };
}

describe('mock back end', () => {
  it('runs a fake job: running at once, done 1.2 s later, each announced', () => {
    const { mock, events, clock } = backend();
    const id = mock.handle('install_path', { path: '/a/b/game.nsp', via: null });
    expect(id).toBe(3);
    expect(events).toEqual([['job://job', expect.objectContaining({ id: 3, kind: 'install', label: 'game.nsp', state: 'running', message: 'mock job', finished_at: null })]]);
    const snap = mock.handle('snapshot') as AppSnapshot;
    expect(snap.jobs.map((j) => [j.id, j.state])).toEqual([[3, 'running'], [2, 'done'], [1, 'done']]);

    clock.advance(FAKE_JOB_MS - 1);
    expect(events).toHaveLength(1);
    clock.advance(1);
    expect(events[1]).toEqual(['job://job', expect.objectContaining({ id: 3, state: 'done', message: 'done', done_bytes: 100 * 1024 ** 2 })]);
    expect(events[1][1].finished_at).toBeGreaterThan(events[0][1].started_at);
    expect((mock.handle('jobs') as Job[])[0].state).toBe('done');
    // The next job takes the next id.
    expect(mock.handle('convert_split', { path: '/x.nsp' })).toBe(4);
  });

  it('turns a job cancelled within its time into done all the same', () => {
    const { mock, events, clock } = backend();
    const id = mock.handle('upload_local', { local: '/x', storage: 'sd', dir: '/' }) as number;
    expect(mock.handle('job_cancel', { id })).toBe(true);
    expect((mock.handle('jobs') as Job[])[0].state).toBe('cancelled');
    clock.advance(FAKE_JOB_MS);
    expect(events.map(([, j]) => j.state)).toEqual(['running', 'done']);
  });

  it.each([
    ['install_path', {}, 'install', 'Install'],
    ['download_push', { path: '/d/pack.nsz' }, 'install', 'pack.nsz'],
    ['upload_local', { local: '/x', storage: 'sd', dir: '/' }, 'upload', 'Upload'],
    ['download_remote', { storage: 'sd', path: '/a', localDir: '/tmp' }, 'download', 'Download'],
    ['store_download', { slug: 'x' }, 'download', 'Game index download'],
    ['download_url', { url: 'http://127.0.0.1/a', name: 'a.nsp' }, 'download', 'a.nsp'],
    ['convert_split', { path: '/x' }, 'split', 'Split for FAT32'],
    ['convert_merge', { base: '/x.00', out: '/x' }, 'merge', 'Merge parts'],
    ['homebrew_install', { id: 'nx-shell' }, 'homebrew', 'homebrew NX-Shell'],
    ['homebrew_install', { id: 'nope' }, 'homebrew', 'homebrew nope'],
  ])('%s %j starts a %s job labelled %s', (cmd, args, kind, label) => {
    const { mock, events } = backend();
    mock.handle(cmd, args);
    expect(events[0][1]).toMatchObject({ kind, label });
  });

  it('answers console listings by storage kind and path', () => {
    const { mock } = backend();
    const names = (storage: string, path: string) =>
      (mock.handle('list_storage', { storage, path }) as FileEntry[]).map((e) => e.name);
    expect(names('sd', '/switch/')).toEqual(['DBI.nro', 'ftpd.nro', 'NX-Shell.nro']);
    expect(names('sd', '')).toEqual(['atmosphere', 'Nintendo', 'switch']);
    expect(names('installed', '/')).toHaveLength(4);
    expect(names('nand_user', '/')).toEqual([]);
    expect(listingKey('sd', '///')).toBe('sd:/');
  });

  it('changes hosts and settings and answers the settings record', () => {
    const { mock } = backend();
    const added = mock.handle('host_add', {
      host: { id: '', name: 'Desk', addr: ' 192.168.1.50 ', ftp_port: 5000, ftp_user: 'anonymous', ftp_pass: '' },
    }) as Config;
    expect(added.hosts.map((h) => h.id)).toEqual(['192.168.1.42:5000', '192.168.1.50:5000']);
    expect(added.active_host).toBe('192.168.1.50:5000');
    expect((mock.handle('host_set_active', { id: '192.168.1.42:5000' }) as Config).active_host).toBe('192.168.1.42:5000');
    expect((mock.handle('host_remove', { id: '192.168.1.50:5000' }) as Config).hosts).toHaveLength(1);
    mock.handle('host_add', { host: { id: 'x', name: 'x', addr: 'x', ftp_port: 1, ftp_user: 'u' } });
    // Removing the active host makes the first one left active.
    expect((mock.handle('host_remove', { id: 'x' }) as Config).active_host).toBe('192.168.1.42:5000');
    expect((mock.handle('host_remove', { id: '192.168.1.42:5000' }) as Config).active_host).toBeNull();
    mock.handle('host_add', { host: { id: '', name: 'back', addr: '192.168.1.42', ftp_port: 5000, ftp_user: 'anonymous' } });

    const saved = mock.handle('config_set', { patch: { syscon_port: 1234, mcp_enabled: false } }) as Config;
    expect(saved).toMatchObject({ syscon_port: 1234, mcp_enabled: false, install_target: 'sd' });
    const snap = mock.handle('snapshot') as AppSnapshot;
    expect([snap.config.syscon_port, snap.mcp_enabled, snap.hosts.length]).toEqual([1234, false, 1]);
    expect(mock.handle('mcp_info')).toEqual([false, 3939]);
  });

  it('filters game-index hits by the query and names downloads by format', () => {
    const { mock } = backend();
    expect((mock.handle('store_search', { query: 'DRIFT' }) as { title: string }[]).map((h) => h.title)).toEqual(['Starfall Drift']);
    expect((mock.handle('downloads_list') as FileEntry[]).map((e) => e.name)).toEqual(['Starfall Drift.nsp', 'Moss Garden Deluxe.nsz']);
    expect(mock.handle('convert_inspect', { path: '/d/x.nsp' })).toMatchObject({ name: 'x.nsp', format: 'nsp', parts: 0 });
  });
});

describe('mock bridge', () => {
  it('delivers events to listeners until unlistened and rejects unknown commands with text', async () => {
    const target: Record<string, unknown> = {};
    const bridge = createMockBridge(target, manualClock());
    const seen: BridgeEvent[] = [];
    const handler = bridge.transformCallback((e) => seen.push(e));
    expect(target[`_${handler}`]).toBeTypeOf('function');
    const eventId = (await bridge.invoke('plugin:event|listen', { event: 'job://job', handler, target: { kind: 'Any' } })) as number;
    expect(eventId).toBe(handler + 1);

    await bridge.invoke('install_path', { path: 'plain.nsp' });
    expect(seen.map((e) => (e.payload as Job).label)).toEqual(['plain.nsp']);
    await bridge.invoke('plugin:event|unlisten', { event: 'job://job', eventId });
    await bridge.invoke('install_path', { path: '/a/b.nsp' });
    expect(seen).toHaveLength(1);

    await expect(bridge.invoke('flash_firmware')).rejects.toBe('mock: unknown command flash_firmware');
    // Answers are copies: changing one leaves the mock's state alone.
    const snap = (await bridge.invoke('snapshot')) as AppSnapshot;
    snap.hosts.length = 0;
    expect(((await bridge.invoke('snapshot')) as AppSnapshot).hosts).toHaveLength(1);
  });
});
