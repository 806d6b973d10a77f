import { describe, expect, it } from 'vitest';
import { configResetNotice, configResetText, formKeysDiffer, mcpAddCommand, MiB, settingsPatch, splitMiB } from '../../src/pages/settings';
import type { ConfigReset } from '../../src/types';
import { snapshot } from '../fixtures';

const config = () => snapshot().config;

describe('settings patch', () => {
  it('sends the thirteen keys in order, texts untrimmed, without hosts or the two hidden switches', () => {
    const form = { ...config(), mtp_serial: ' XAW1 ', syscon_port: 0, mcp_enabled: false };
    const patch = settingsPatch(form);
    expect(Object.keys(patch)).toEqual([
      'install_target', 'mtp_serial', 'syscon_addr', 'syscon_port', 'download_dir', 'rd_api_key', 'tb_api_key',
      'gamesearch_base', 'covers_base', 'aria2_path', 'split_bytes', 'mcp_port', 'mcp_enabled',
    ]);
    expect(patch).toMatchObject({ mtp_serial: ' XAW1 ', syscon_port: 0, mcp_enabled: false });
  });

  it.each([
    [4095, 4_293_918_720],
    [4095.4, 4_293_918_720],
    [4095.5, 4_294_967_296],
    [0, 0],
  ])('a split field of %d MiB saves %d bytes', (typed, bytes) => {
    expect(settingsPatch({ ...config(), split_bytes: typed * MiB }).split_bytes).toBe(bytes);
  });

  it('shows a saved split size that is not whole MiB rounded, and saves it rounded', () => {
    const odd = 4_293_918_720 + 300_000;
    expect(splitMiB(odd)).toBe(4095);
    expect(settingsPatch({ ...config(), split_bytes: odd }).split_bytes).toBe(4_293_918_720);
  });

  it('tells a change of an edited key from one of the hosts', () => {
    const a = config();
    expect(formKeysDiffer(a, { ...a, hosts: [{ id: 'h', name: 'h', addr: 'h', ftp_port: 1, ftp_user: 'u' }] })).toBe(false);
    expect(formKeysDiffer(a, { ...a, syscon_port: 1 })).toBe(true);
  });

  it('writes the agent command with the port as typed', () => {
    expect(mcpAddCommand(0)).toBe('claude mcp add --transport http quorvex-switch http://127.0.0.1:0/mcp');
  });
});

describe('settings file reset at start-up', () => {
  const key = (name: string, error = 'invalid type: string "x", expected u16') => ({ key: name, error });
  const keys = (...names: string[]) => ({ whole_file: false, error: '', reset: names.map((n) => key(n)) });
  const COPY = '/d/config.json.unreadable-7';

  // The Settings box adds where the file was kept; the notice leaves that to the Settings page.
  it.each<{ name: string; reset: ConfigReset; text: string; notice: string }>([
    {
      name: 'the whole file',
      reset: { whole_file: true, error: 'expected value at line 1 column 1', reset: [], copy: COPY },
      text: `config.json could not be read (expected value at line 1 column 1), so every setting was reset and the tool server was turned off; the file as it was is kept at ${COPY}`,
      notice: 'config.json could not be read (expected value at line 1 column 1), so every setting was reset and the tool server was turned off (see Settings)',
    },
    {
      name: 'mcp_enabled alone',
      reset: { ...keys('mcp_enabled'), copy: null },
      text: 'config.json: could not read mcp_enabled, so the tool server was turned off; no copy of the file could be kept',
      notice: 'config.json: could not read mcp_enabled, so the tool server was turned off (see Settings)',
    },
    {
      name: 'mcp_enabled with another key',
      reset: { ...keys('syscon_port', 'mcp_enabled'), copy: COPY },
      text: `config.json: could not read syscon_port, mcp_enabled, so syscon_port was reset and the tool server was turned off; the file as it was is kept at ${COPY}`,
      notice: 'config.json: could not read syscon_port, mcp_enabled, so syscon_port was reset and the tool server was turned off (see Settings)',
    },
    {
      name: 'mcp_enabled among several keys, mcp_port one of them',
      reset: { ...keys('mcp_enabled', 'mcp_port', 'hosts[1]'), copy: null },
      text: 'config.json: could not read mcp_enabled, mcp_port, hosts[1], so mcp_port, hosts[1] were reset and the tool server was turned off; no copy of the file could be kept',
      notice: 'config.json: could not read mcp_enabled, mcp_port, hosts[1], so mcp_port, hosts[1] were reset and the tool server was turned off (see Settings)',
    },
    {
      name: 'another key alone',
      reset: { ...keys('syscon_port'), copy: COPY },
      text: `config.json: could not read syscon_port, so it was reset; the file as it was is kept at ${COPY}`,
      notice: 'config.json: could not read syscon_port, so it was reset (see Settings)',
    },
    {
      name: 'other keys only',
      reset: { ...keys('mcp_port', 'hosts[1]'), copy: null },
      text: 'config.json: could not read mcp_port, hosts[1], so they were reset; no copy of the file could be kept',
      notice: 'config.json: could not read mcp_port, hosts[1], so they were reset (see Settings)',
    },
  ])('$name', ({ reset, text, notice }) => {
    expect(configResetText(reset)).toBe(text);
    expect(configResetNotice(reset)).toBe(notice);
  });
});
