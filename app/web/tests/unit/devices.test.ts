import { describe, expect, it } from 'vitest';
import { emptyHost, saveHost, scanSubnet, type HostCommands } from '../../src/pages/devices';
import type { Config, Host } from '../../src/types';
import { snapshot } from '../fixtures';

const found = (addr: string): Host => ({ id: `${addr}:5000`, name: addr, addr, ftp_port: 5000, ftp_user: 'anonymous', ftp_pass: '' });

/** Records the steps in order: commands, notices, form resets and reloads. */
function harness(answers: { discover?: Host[] | string; failAddOf?: string } = {}) {
  const steps: unknown[] = [];
  const cmd: HostCommands = {
    async discover(subnet, port) {
      steps.push(['discover', subnet, port]);
      if (typeof answers.discover === 'string') throw answers.discover;
      return answers.discover ?? [];
    },
    async hostAdd(host) {
      steps.push(['host_add', host.addr]);
      // Each add answers after the caller has waited for it.
      await new Promise((r) => setTimeout(r, 1));
      steps.push(['added', host.addr]);
      if (host.addr === answers.failAddOf) throw 'io: disk full';
      return snapshot().config as Config;
    },
  };
  const ui = {
    toast: (t: string) => steps.push(['toast', t]),
    reload: () => steps.push('reload'),
    resetForm: () => steps.push('reset'),
  };
  return { steps, cmd, ui };
}

describe('scan subnet', () => {
  it('adds each host one after the other, then counts them and reloads', async () => {
    const { steps, cmd, ui } = harness({ discover: [found('10.0.0.7'), found('10.0.0.9')] });
    await scanSubnet('10.0.0', [], cmd, ui);
    expect(steps).toEqual([
      ['toast', 'scanning 10.0.0.1-254 on port 5000'],
      ['discover', '10.0.0', 5000],
      ['host_add', '10.0.0.7'],
      ['added', '10.0.0.7'],
      ['host_add', '10.0.0.9'],
      ['added', '10.0.0.9'],
      ['toast', 'found 2 consoles'],
      'reload',
    ]);
  });

  it.each([
    [{ discover: [found('10.0.0.7')] }, 'found 1 console', true],
    [{ discover: [] }, 'no FTP servers answered on that subnet', false],
    [{ discover: 'subnet is empty' }, 'discovery failed: subnet is empty', false],
    [{ discover: [found('10.0.0.7'), found('10.0.0.8'), found('10.0.0.9')], failAddOf: '10.0.0.8' }, 'discovery failed: io: disk full', false],
  ])('%j ends with %s', async (answers, last, reloads) => {
    const { steps, cmd, ui } = harness(answers);
    await scanSubnet('10.0.0', [], cmd, ui);
    const toasts = steps.filter((s) => Array.isArray(s) && s[0] === 'toast');
    expect(toasts.at(-1)).toEqual(['toast', last]);
    expect(steps.includes('reload')).toBe(reloads);
  });

  it('stops at a failed add: the hosts before it stay added, the ones after are not sent', async () => {
    const { steps, cmd, ui } = harness({ discover: [found('10.0.0.7'), found('10.0.0.8'), found('10.0.0.9')], failAddOf: '10.0.0.8' });
    await scanSubnet('10.0.0', [], cmd, ui);
    expect(steps.filter((s) => Array.isArray(s) && s[0] === 'host_add')).toEqual([
      ['host_add', '10.0.0.7'],
      ['host_add', '10.0.0.8'],
    ]);
  });
});

describe('scan over saved hosts', () => {
  const saved: Host = { id: '10.0.0.7:5000', name: 'Living room Switch', addr: '10.0.0.7', ftp_port: 5000, ftp_user: 'me', ftp_pass: 'pw' };
  it.each([
    ['by id', [saved], ['10.0.0.9'], 'found 2 consoles, 1 already saved'],
    // A host saved under another id (a hand-edited file) is still the same server.
    ['by address and port', [{ ...saved, id: 'mine', addr: ' 10.0.0.7 ' }], ['10.0.0.9'], 'found 2 consoles, 1 already saved'],
    ['not on another port', [{ ...saved, id: '10.0.0.7:2121', ftp_port: 2121 }], ['10.0.0.7', '10.0.0.9'], 'found 2 consoles'],
  ])('adds only the servers not saved yet (%s)', async (_, hosts, added, last) => {
    const { steps, cmd, ui } = harness({ discover: [found('10.0.0.7'), found('10.0.0.9')] });
    await scanSubnet('10.0.0', hosts, cmd, ui);
    expect(steps.filter((s) => Array.isArray(s) && s[0] === 'host_add')).toEqual(added.map((a) => ['host_add', a]));
    expect(steps.slice(-2)).toEqual([['toast', last], 'reload']);
  });

  it('sends nothing when every server found is saved', async () => {
    const { steps, cmd, ui } = harness({ discover: [found('10.0.0.7')] });
    await scanSubnet('10.0.0', [saved], cmd, ui);
    expect(steps).toEqual([
      ['toast', 'scanning 10.0.0.1-254 on port 5000'],
      ['discover', '10.0.0', 5000],
      ['toast', 'found 1 console, 1 already saved'],
      'reload',
    ]);
  });
});

describe('save host', () => {
  it('refuses an address of blanks without a command', async () => {
    const { steps, cmd, ui } = harness();
    await saveHost({ ...emptyHost(), addr: '   ' }, cmd, ui);
    expect(steps).toEqual([['toast', "enter the console's IP address"]]);
  });

  it('sends the form as typed and names the address when the name is empty', async () => {
    const { steps, cmd, ui } = harness();
    await saveHost({ ...emptyHost(), addr: ' 10.0.0.7 ' }, cmd, ui);
    expect(steps).toEqual([['host_add', ' 10.0.0.7 '], ['added', ' 10.0.0.7 '], ['toast', 'saved  10.0.0.7 '], 'reset', 'reload']);
  });

  it('keeps the form when the back end refuses it', async () => {
    const { steps, cmd, ui } = harness({ failAddOf: '10.0.0.7' });
    await saveHost({ ...emptyHost(), name: 'Desk', addr: '10.0.0.7' }, cmd, ui);
    expect(steps.slice(2)).toEqual([['toast', 'save failed: io: disk full']]);
  });
});
