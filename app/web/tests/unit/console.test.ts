import { describe, expect, it } from 'vitest';
import { heroChips, heroFigures, heroLine, heroTitle, usedWidth } from '../../src/pages/console';
import type { StorageEntry } from '../../src/types';
import { snapshot, status } from '../fixtures';

const GiB = 1024 ** 3;
const storage = (fields: Partial<StorageEntry>): StorageEntry => ({
  id: 1,
  description: 'SD Card',
  kind: 'sd',
  free_bytes: 0,
  total_bytes: 0,
  writable: true,
  ...fields,
});

describe('Console hero', () => {
  it.each([
    [{ mtp_ok: true, mtp_product: 'Nintendo Switch', mtp_serial: '', storages: Array(8).fill(storage({})) }, 'Nintendo Switch', 'no serial - 8 storages over MTP'],
    [{ mtp_ok: true, mtp_product: 'Nintendo Switch', mtp_serial: 'XAW1', storages: [storage({})] }, 'Nintendo Switch', 'XAW1 - 1 storages over MTP'],
    [{ tinfoil_ok: true, ftp_ok: true }, 'Tinfoil USB mode', 'ready for a Tinfoil USB install'],
    [{ ftp_ok: true }, 'No console yet', 'FTP is up; USB is not attached'],
    [{}, 'No console yet', "Start DBI's MTP responder and connect USB, or add an FTP host."],
  ])('%j gives the title %s and the line %s', (fields, title, line) => {
    expect(heroTitle(status(fields))).toBe(title);
    expect(heroLine(status(fields))).toBe(line);
  });

  it('shows the link chips', () => {
    expect(heroChips(status({ mtp_ok: true, tinfoil_ok: true }))).toEqual([
      { text: 'MTP online', tone: 'good', live: true },
      { text: 'USB install', tone: 'good' },
    ]);
    expect(heroChips(status())).toEqual([
      { text: 'MTP offline', tone: 'bad' },
      { text: 'no USB install', tone: 'neutral' },
    ]);
  });

  it('reads the figures from the first SD storage, FTP and the sys-con address', () => {
    const snap = snapshot({
      status: status({
        ftp_ok: true,
        ftp_ms: 9,
        storages: [storage({ kind: 'nand_user', free_bytes: GiB }), storage({ free_bytes: 187 * GiB, total_bytes: 238 * GiB }), storage({ free_bytes: 1 })],
      }),
    });
    snap.config.syscon_addr = '192.168.1.42';
    expect(heroFigures(snap)).toEqual([
      ['187.0 GB', 'SD FREE'],
      ['238.0 GB', 'SD SIZE'],
      ['9 ms', 'FTP'],
      ['192.168.1.42', 'SYSCON'],
    ]);
    // Nothing connected: dashes, apart from a sys-con address that is set.
    expect(heroFigures(snapshot()).map(([v]) => v)).toEqual(['-', '-', '-', '-']);
  });

  it.each([
    [0, 0, 0],
    [100, 100, 2],
    [1000, 999, 2],
    [238, 187, 21],
    [100, 0, 100],
  ])('a storage of %d with %d free shows a bar of %d %%', (total, free, width) => {
    expect(usedWidth(storage({ total_bytes: total, free_bytes: free }))).toBe(width);
  });
});
