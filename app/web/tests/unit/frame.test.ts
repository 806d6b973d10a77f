import { describe, expect, it } from 'vitest';
import { deviceRows, linkChips, statusView } from '../../src/frame';
import type { StorageEntry } from '../../src/types';
import { snapshot, status } from '../fixtures';

const storage = (kind: StorageEntry['kind'], free: number): StorageEntry => ({
  id: 1,
  description: kind,
  kind,
  free_bytes: free,
  total_bytes: free * 2,
  writable: true,
});

describe('linkChips', () => {
  it('marks each link up or down', () => {
    expect(linkChips(status({ mtp_ok: true, tinfoil_ok: true, ftp_ok: true }))).toEqual([
      { text: 'MTP', tone: 'good', live: true },
      { text: 'Tinfoil USB', tone: 'good' },
      { text: 'FTP', tone: 'good' },
    ]);
    expect(linkChips(status())).toEqual([
      { text: 'no MTP', tone: 'bad' },
      { text: 'USB idle', tone: 'neutral' },
      { text: 'no FTP', tone: 'neutral' },
    ]);
  });
});

describe('deviceRows', () => {
  it('describes a console on MTP', () => {
    const snap = snapshot({
      status: status({
        mtp_ok: true,
        ftp_ok: true,
        mtp_product: 'Nintendo Switch',
        mtp_serial: 'XAW10012345678',
        syscon_ok: true,
        storages: [storage('nand_user', 1024), storage('sd', 1536), storage('sd', 4096)],
      }),
    });
    snap.config.syscon_addr = '127.0.0.1';
    expect(deviceRows(snap)).toEqual([
      ['transport', 'MTP over USB'],
      ['console', 'Nintendo Switch'],
      ['serial', 'XAW10012345678'],
      ['sys-con', '127.0.0.1:56789'],
      ['sd free', '1.5 KB'],
    ]);
  });

  it('falls back to the active host, Tinfoil, FTP and dashes', () => {
    const hosts = [
      { id: 'a', name: 'Living room', addr: '127.0.0.2', ftp_port: 5000, ftp_user: 'anonymous' },
      { id: 'b', name: 'Desk', addr: '127.0.0.3', ftp_port: 5000, ftp_user: 'anonymous' },
    ];
    const rows = (fields: Parameters<typeof status>[0], active: string | null) =>
      Object.fromEntries(deviceRows(snapshot({ hosts, active, status: status(fields) })));

    expect(rows({ tinfoil_ok: true, ftp_ok: true }, 'b')).toMatchObject({
      transport: 'Tinfoil USB',
      console: 'Desk',
      serial: '-',
      'sys-con': 'not set',
      'sd free': '0 B',
    });
    expect(rows({ ftp_ok: true }, 'zzz')).toMatchObject({ transport: 'FTP', console: '-' });
    expect(rows({}, null)).toMatchObject({ transport: 'offline', console: '-' });
  });
});

describe('statusView', () => {
  it.each([
    [{ mtp_ok: true, ftp_ok: true }, { dot: 'good', text: 'USB connected' }],
    [{ ftp_ok: true }, { dot: 'idle', text: 'FTP only' }],
    [{}, { dot: 'bad', text: 'no console' }],
  ])('link %j', (fields, link) => {
    expect(statusView(snapshot({ status: status(fields) })).link).toEqual(link);
  });

  it('shows sys-con and the MCP port or off', () => {
    const on = statusView(snapshot({ status: status({ syscon_ok: true }), mcp_port: 4000, mcp_enabled: true }));
    expect(on.syscon).toEqual({ dot: 'good', text: 'sys-con ready' });
    expect(on.mcp).toBe('MCP :4000');
    const off = statusView(snapshot({ mcp_enabled: false }));
    expect(off.syscon).toEqual({ dot: 'idle', text: 'sys-con off' });
    expect(off.mcp).toBe('MCP off');
  });
});
