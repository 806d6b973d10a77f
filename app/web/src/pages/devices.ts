// The Devices page's two multi-step actions, apart from drawing: saving the host form and
// scanning a subnet for consoles.

import { errorText } from '../bridge';
import type { Config, Host } from '../types';

export const SCAN_PORT = 5000;

export function emptyHost(): Host {
  return { id: '', name: '', addr: '', ftp_port: 5000, ftp_user: 'anonymous', ftp_pass: '' };
}

export interface HostCommands {
  hostAdd(host: Host): Promise<Config>;
  discover(subnet: string, port: number): Promise<Host[]>;
}

export interface Feedback {
  toast(text: string): void;
  reload(): void;
}

/** Saves the form as typed, then resets and hides it; a failure leaves the form as it was. */
export async function saveHost(form: Host, cmd: HostCommands, ui: Feedback & { resetForm(): void }): Promise<void> {
  if (form.addr.trim() === '') {
    ui.toast("enter the console's IP address");
    return;
  }
  try {
    await cmd.hostAdd(form);
  } catch (error) {
    ui.toast(`save failed: ${errorText(error)}`);
    return;
  }
  ui.toast(`saved ${form.name || form.addr}`);
  ui.resetForm();
  ui.reload();
}

// The id the back end gives a host: its address trimmed, a colon, its port.
function hostKey(host: Host): string {
  return `${host.addr.trim()}:${host.ftp_port}`;
}

/** Scans subnet.1-254 and adds every console found that is not saved yet, one after the other.
 * A saved one keeps its name, user and password: adding it again would replace them. */
export async function scanSubnet(subnet: string, saved: Host[], cmd: HostCommands, ui: Feedback): Promise<void> {
  ui.toast(`scanning ${subnet}.1-254 on port ${SCAN_PORT}`);
  try {
    const hosts = await cmd.discover(subnet, SCAN_PORT);
    if (hosts.length === 0) {
      ui.toast('no FTP servers answered on that subnet');
      return;
    }
    const known = new Set(saved.flatMap((h) => [h.id, hostKey(h)]));
    const fresh = hosts.filter((h) => !known.has(hostKey(h)));
    for (const host of fresh) await cmd.hostAdd(host);
    const kept = hosts.length - fresh.length;
    ui.toast(`found ${hosts.length} console${hosts.length === 1 ? '' : 's'}${kept > 0 ? `, ${kept} already saved` : ''}`);
  } catch (error) {
    ui.toast(`discovery failed: ${errorText(error)}`);
    return;
  }
  ui.reload();
}
