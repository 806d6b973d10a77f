// Section "devices": the two USB modes, and the FTP hosts of the settings: add, remove, choose
// the active one, scan a subnet.

import { useEffect, useRef, useState } from 'preact/hooks';
import { api } from '../api';
import type { Host } from '../types';
import { Button } from '../widgets/Button';
import { Chip } from '../widgets/Chip';
import { confirmAction } from '../widgets/confirm';
import { EmptyState } from '../widgets/EmptyState';
import { Field, NumberInput, TextInput } from '../widgets/Field';
import { Panel } from '../widgets/Panel';
import { emptyHost, saveHost, scanSubnet } from './devices';
import './devices.css';
import type { PageProps } from './types';

export function DevicesPage({ snap, reload, toast }: PageProps) {
  const status = snap.status;
  const [form, setForm] = useState<Host>(emptyHost);
  // Raised on every reset, so that the number field shows the reset port.
  const [formGen, setFormGen] = useState(0);
  const [formShown, setFormShown] = useState(false);
  const [subnet, setSubnet] = useState('192.168.1');
  const nameRef = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (formShown) nameRef.current?.focus();
  }, [formShown, formGen]);

  const resetForm = () => {
    setForm(emptyHost());
    setFormGen((g) => g + 1);
  };
  const addConsole = () => {
    resetForm();
    setFormShown(true);
  };
  const set = (patch: Partial<Host>) => setForm((f) => ({ ...f, ...patch }));
  const save = (e?: Event) => {
    e?.preventDefault();
    void saveHost(form, api, {
      toast,
      reload,
      resetForm: () => {
        resetForm();
        setFormShown(false);
      },
    });
  };
  const scan = (e?: Event) => {
    e?.preventDefault();
    void scanSubnet(subnet, snap.hosts, api, { toast, reload });
  };
  // "Use" and "Remove" show nothing on failure and then skip the reload.
  const use = (host: Host) => void api.hostSetActive(host.id).then(reload, () => {});
  const remove = (host: Host) => {
    if (!confirmAction(`Remove ${host.name}?`, 'The console keeps its own settings.')) return;
    void api.hostRemove(host.id).then(reload, () => {});
  };

  return (
    <div class="page devices">
      <h1 class="sr-only">Devices</h1>
      <Panel title="USB">
        <div class="devices__usb">
          <div class="devices__chips">
            {status.mtp_ok ? <Chip tone="good">MTP attached</Chip> : <Chip tone="bad">no MTP</Chip>}
            {status.tinfoil_ok ? <Chip tone="good">Tinfoil ready</Chip> : <Chip tone="neutral">Tinfoil idle</Chip>}
          </div>
          <p class="devices__text">
            USB is driven by a responder on the console: DBI or Sphaira in MTP mode gives the library, SD/NAND, saves,
            album and the install folders. Tinfoil-family installers expose the bulk install protocol instead.
          </p>
        </div>
      </Panel>

      <Panel
        title="Consoles (FTP)"
        actions={
          <Button variant="primary" onClick={addConsole}>
            Add console
          </Button>
        }
      >
        {snap.hosts.length === 0 ? (
          <EmptyState title="No FTP hosts yet" hint="Optional: add one for file transfers over the LAN." />
        ) : (
          <ul class="hosts">
            {snap.hosts.map((h) => (
              <HostCard key={h.id} host={h} active={h.id === snap.active} onUse={use} onRemove={remove} />
            ))}
          </ul>
        )}
        <form class="devices__scan" onSubmit={scan}>
          <TextInput class="devices__subnet" aria-label="Subnet to scan" value={subnet} onText={setSubnet} />
          <Button type="submit">Scan subnet</Button>
        </form>
      </Panel>

      {formShown && (
        <Panel title="New console">
          <form class="devices__form" onSubmit={save} noValidate>
            <div class="devices__fields" key={formGen}>
              <Field label="Name">
                <TextInput
                  inputRef={nameRef}
                  placeholder="Living room Switch"
                  value={form.name}
                  onText={(name) => set({ name })}
                />
              </Field>
              <Field label="Address">
                <TextInput placeholder="192.168.1.42" value={form.addr} onText={(addr) => set({ addr })} />
              </Field>
              <Field label="FTP port">
                <NumberInput initial={form.ftp_port} onNumber={(ftp_port) => set({ ftp_port })} />
              </Field>
              <Field label="User">
                <TextInput value={form.ftp_user} onText={(ftp_user) => set({ ftp_user })} />
              </Field>
              <Field label="Password">
                <TextInput masked value={form.ftp_pass ?? ''} onText={(ftp_pass) => set({ ftp_pass })} />
              </Field>
            </div>
            <div class="devices__buttons">
              <Button type="submit" variant="primary">
                Save
              </Button>
              <Button onClick={() => setFormShown(false)}>Cancel</Button>
            </div>
          </form>
        </Panel>
      )}
    </div>
  );
}

interface HostCardProps {
  host: Host;
  active: boolean;
  onUse(host: Host): void;
  onRemove(host: Host): void;
}

function HostCard({ host, active, onUse, onRemove }: HostCardProps) {
  const where = `${host.addr}:${host.ftp_port} - ${host.ftp_user}`;
  return (
    <li class={`host${active ? ' host--active' : ''}`}>
      <div class="host__text">
        <div class="host__name ellipsis" title={host.name}>
          {host.name}
        </div>
        <div class="host__addr mono ellipsis" title={where}>
          {where}
        </div>
      </div>
      <div class="host__actions">
        {active ? (
          <Chip tone="good">active</Chip>
        ) : (
          <Button small onClick={() => onUse(host)}>
            Use
          </Button>
        )}
        <Button small variant="danger" onClick={() => onRemove(host)}>
          Remove
        </Button>
      </div>
    </li>
  );
}
