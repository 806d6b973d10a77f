import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api, onJobStarted, type Api } from '../../src/api';
import { errorText, listen, NO_BRIDGE, type BridgeEvent } from '../../src/bridge';
import { job } from '../fixtures';

type Call = [string, Record<string, unknown> | undefined];

function fakeBridge(answer: (cmd: string, args?: Record<string, unknown>) => unknown = () => null) {
  const calls: Call[] = [];
  const callbacks = new Map<number, (e: BridgeEvent) => void>();
  let next = 1;
  return {
    calls,
    callbacks,
    invoke: vi.fn(async (cmd: string, args?: Record<string, unknown>) => {
      calls.push([cmd, args]);
      return answer(cmd, args);
    }),
    transformCallback: vi.fn((cb: (e: BridgeEvent) => void) => {
      const id = next++;
      callbacks.set(id, cb);
      return id;
    }),
  };
}

let bridge: ReturnType<typeof fakeBridge>;
beforeEach(() => {
  bridge = fakeBridge();
  vi.stubGlobal('window', { __QUORVEX_BRIDGE__: bridge });
});
afterEach(() => {
  vi.unstubAllGlobals();
});

const host = { id: 'h1', name: 'Switch', addr: '127.0.0.1', ftp_port: 5000, ftp_user: 'anonymous' };

// Every command the back end knows, with the exact keys it decodes.
const COMMANDS: [string, (a: Api) => Promise<unknown>, Record<string, unknown>][] = [
  ['snapshot', (a) => a.snapshot(), {}],
  ['probe', (a) => a.probe(), {}],
  ['discover', (a) => a.discover('127.0.0', 5000), { subnet: '127.0.0', port: 5000 }],
  ['host_add', (a) => a.hostAdd(host), { host }],
  ['host_remove', (a) => a.hostRemove('h1'), { id: 'h1' }],
  ['host_set_active', (a) => a.hostSetActive('h1'), { id: 'h1' }],
  ['storages', (a) => a.storages(), {}],
  ['library', (a) => a.library('installed'), { source: 'installed' }],
  ['list_storage', (a) => a.listStorage('sd', '/switch'), { storage: 'sd', path: '/switch' }],
  ['storage_mkdir', (a) => a.storageMkdir('sd', '/a'), { storage: 'sd', path: '/a' }],
  ['storage_delete', (a) => a.storageDelete('sd', '/a'), { storage: 'sd', path: '/a' }],
  ['upload_local', (a) => a.uploadLocal('/x.nro', 'sd', '/switch'), { local: '/x.nro', storage: 'sd', dir: '/switch' }],
  ['download_remote', (a) => a.downloadRemote('sd', '/a.nsp', '/tmp'), { storage: 'sd', path: '/a.nsp', localDir: '/tmp' }],
  ['install_path', (a) => a.installPath('/g.nsp'), { path: '/g.nsp', via: null }],
  ['tinfoil_attached', (a) => a.tinfoilAttached(), {}],
  ['pad_set', (a) => a.padSet('127.0.0.1', 56789, ['a']), { addr: '127.0.0.1', port: 56789, buttons: ['a'], left: null, right: null }],
  ['pad_release', (a) => a.padRelease('127.0.0.1', 56789), { addr: '127.0.0.1', port: 56789 }],
  ['homebrew_catalog', (a) => a.homebrewCatalog(false), { refresh: false }],
  ['homebrew_install', (a) => a.homebrewInstall('ftpd'), { id: 'ftpd' }],
  ['store_search', (a) => a.storeSearch('zelda'), { query: 'zelda', limit: 20 }],
  ['ia_search', (a) => a.iaSearch('zelda'), { query: 'zelda', rows: 15 }],
  ['ia_files', (a) => a.iaFiles('item'), { id: 'item' }],
  ['store_download', (a) => a.storeDownload('zelda'), { slug: 'zelda' }],
  ['download_url', (a) => a.downloadUrl('http://127.0.0.1/a', 'a.nsp'), { url: 'http://127.0.0.1/a', name: 'a.nsp' }],
  ['downloads_list', (a) => a.downloadsList(), {}],
  ['download_open', (a) => a.downloadOpen('/d/a'), { path: '/d/a' }],
  ['download_delete', (a) => a.downloadDelete('/d/a'), { path: '/d/a' }],
  ['download_push', (a) => a.downloadPush('/d/a'), { path: '/d/a' }],
  ['local_root', (a) => a.localRoot(), {}],
  ['fm_local', (a) => a.fmLocal('/d'), { dir: '/d' }],
  ['fm_mkdir', (a) => a.fmMkdir('/d/n'), { dir: '/d/n' }],
  ['fm_delete', (a) => a.fmDelete('/d/n'), { path: '/d/n' }],
  ['convert_inspect', (a) => a.convertInspect('/g.nsp'), { path: '/g.nsp' }],
  ['convert_split', (a) => a.convertSplit('/g.nsp'), { path: '/g.nsp' }],
  ['convert_merge', (a) => a.convertMerge('/g.nsp.00', '/g.nsp'), { base: '/g.nsp.00', out: '/g.nsp' }],
  ['config_get', (a) => a.configGet(), {}],
  ['config_set', (a) => a.configSet({ mcp_port: 4000 }), { patch: { mcp_port: 4000 } }],
  ['doctor_run', (a) => a.doctorRun(), {}],
  ['jobs', (a) => a.jobs(), {}],
  ['job_cancel', (a) => a.jobCancel(7), { id: 7 }],
  ['jobs_clear', (a) => a.jobsClear(), {}],
  ['mcp_info', (a) => a.mcpInfo(), {}],
  ['open_data_dir', (a) => a.openDataDir(), {}],
  ['reveal', (a) => a.reveal('/d/a'), { path: '/d/a' }],
];

describe('command client', () => {
  it('has one method per command, 44 in all', () => {
    expect(Object.keys(api)).toHaveLength(44);
    expect(new Set(COMMANDS.map(([name]) => name)).size).toBe(44);
  });

  it.each(COMMANDS)('%s sends its exact argument keys', async (name, call, args) => {
    await call(api);
    expect(bridge.calls).toEqual([[name, args]]);
  });

  it('passes optional values and defaults through', async () => {
    await api.installPath('/g.nsp', 'network');
    await api.padSet('127.0.0.1', 1, ['home'], [0.5, -1], [0, 0]);
    await api.storeSearch('q', 5);
    await api.iaSearch('q', 0);
    expect(bridge.calls.map(([, a]) => a)).toEqual([
      { path: '/g.nsp', via: 'network' },
      { addr: '127.0.0.1', port: 1, buttons: ['home'], left: [0.5, -1], right: [0, 0] },
      { query: 'q', limit: 5 },
      { query: 'q', rows: 0 },
    ]);
  });

  it('rejects with the error text the bridge gives', async () => {
    vi.stubGlobal('window', {
      __QUORVEX_BRIDGE__: fakeBridge(() => Promise.reject('device required: no MTP responder found')),
    });
    const error = await api.storages().catch((e: unknown) => e);
    expect(errorText(error)).toBe('device required: no MTP responder found');
  });

  it('rejects every call when the page has no bridge', async () => {
    vi.stubGlobal('window', {});
    await expect(api.snapshot()).rejects.toBe(NO_BRIDGE);
  });
});

describe('onJobStarted', () => {
  const STARTERS = [
    'install_path', 'download_push', 'upload_local', 'download_remote', 'convert_split',
    'convert_merge', 'download_url', 'homebrew_install', 'store_download',
  ];

  it('hears the id of each job-starting command, before its caller, and of no other command', async () => {
    bridge = fakeBridge(() => 17);
    vi.stubGlobal('window', { __QUORVEX_BRIDGE__: bridge });
    const heard: [string, number][] = [];
    let current = '';
    const off = onJobStarted((id) => heard.push([current, id]));
    try {
      for (const [name, call] of COMMANDS) {
        current = name;
        await call(api).then(() => (current = ''));
      }
    } finally {
      off();
    }
    expect(heard.map(([name]) => name).sort()).toEqual([...STARTERS].sort());
    expect(heard.every(([, id]) => id === 17)).toBe(true);
  });

  it('hears nothing of a refused start, nor after the listener is removed', async () => {
    const refusal = 'io: No such file or directory (os error 2)';
    vi.stubGlobal('window', { __QUORVEX_BRIDGE__: fakeBridge(() => Promise.reject(refusal)) });
    const heard: number[] = [];
    const off = onJobStarted((id) => heard.push(id));
    await expect(api.convertSplit('/missing.nsp')).rejects.toBe(refusal);
    vi.stubGlobal('window', { __QUORVEX_BRIDGE__: fakeBridge(() => 3) });
    off();
    expect(await api.convertSplit('/g.nsp')).toBe(3);
    expect(heard).toEqual([]);
  });
});

describe('listen', () => {
  it('registers a callback, listens for any target and unlistens by the answered id', async () => {
    bridge = fakeBridge((cmd) => (cmd === 'plugin:event|listen' ? 41 : null));
    vi.stubGlobal('window', { __QUORVEX_BRIDGE__: bridge });
    const seen: unknown[] = [];
    const unlisten = await listen('job://job', (p) => seen.push(p));

    const handler = bridge.transformCallback.mock.results[0].value as number;
    expect(bridge.calls).toEqual([
      ['plugin:event|listen', { event: 'job://job', handler, target: { kind: 'Any' } }],
    ]);
    const payload = job({ id: 5, state: 'done' });
    bridge.callbacks.get(handler)?.({ event: 'job://job', id: 41, payload });
    expect(seen).toEqual([payload]);

    await unlisten();
    expect(bridge.calls[1]).toEqual(['plugin:event|unlisten', { event: 'job://job', eventId: 41 }]);
  });
});
