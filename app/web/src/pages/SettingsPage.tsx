// Section "settings": thirteen keys of the settings in one form, saved at once.

import { useState } from 'preact/hooks';
import { api } from '../api';
import { errorText } from '../bridge';
import type { Config, InstallTarget } from '../types';
import { Button } from '../widgets/Button';
import { Field, NumberInput, Select, TextInput, type SelectOption } from '../widgets/Field';
import { Panel } from '../widgets/Panel';
import { configResetText, formKeysDiffer, mcpAddCommand, MiB, settingsPatch, splitMiB } from './settings';
import './settings.css';
import type { PageProps } from './types';

const TARGETS: SelectOption<InstallTarget>[] = [
  { value: 'sd', label: 'SD install (MTP)' },
  { value: 'nand', label: 'NAND install (MTP)' },
  { value: 'tinfoil', label: 'Tinfoil USB' },
  { value: 'network', label: 'Network install (TCP 2000)' },
];

export function SettingsPage({ snap, reload, toast }: PageProps) {
  const [base, setBase] = useState<Config>(snap.config);
  const [form, setForm] = useState<Config>(() => ({ ...snap.config }));
  // Raised when the form is laid anew, so that its number fields show the new values.
  const [generation, setGeneration] = useState(0);
  const [saving, setSaving] = useState(false);

  // Newly loaded settings (after a save) replace the form; a snapshot that brings the same
  // settings, as after a job's end, keeps what the user typed.
  if (snap.config !== base) {
    setBase(snap.config);
    if (formKeysDiffer(snap.config, base)) {
      setForm({ ...snap.config });
      setGeneration((g) => g + 1);
    }
  }

  const set = <K extends keyof Config>(key: K) => (value: Config[K]) => setForm((f) => ({ ...f, [key]: value }));

  const save = async (e?: Event) => {
    e?.preventDefault();
    setSaving(true);
    try {
      await api.configSet(settingsPatch(form));
      toast('settings saved');
      reload();
    } catch (error) {
      toast(`save failed: ${errorText(error)}`);
    } finally {
      setSaving(false);
    }
  };
  // Shows nothing when it fails.
  const openDataDir = () => void api.openDataDir().catch(() => {});

  return (
    <form class="page settings" onSubmit={save} key={generation} noValidate>
      <h1 class="sr-only">Settings</h1>
      {snap.config_reset && (
        <div class="settings__reset" role="note">
          <p>{configResetText(snap.config_reset)}</p>
          {snap.config_reset.reset.length > 0 && (
            <ul class="settings__reset-keys mono">
              {snap.config_reset.reset.map((r) => (
                <li key={r.key}>
                  {r.key}: {r.error}
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
      <Panel title="Transports">
        <div class="settings__fields">
          <Field label="Install target">
            <Select value={form.install_target} options={TARGETS} onChoose={set('install_target')} />
          </Field>
          <Field label="MTP serial (blank = first responder)">
            <TextInput placeholder="XAW10000000000" value={form.mtp_serial} onText={set('mtp_serial')} />
          </Field>
          <Field label="sys-con address">
            <TextInput placeholder="192.168.1.42" value={form.syscon_addr} onText={set('syscon_addr')} />
          </Field>
          <Field label="sys-con port">
            <NumberInput initial={form.syscon_port} onNumber={set('syscon_port')} />
          </Field>
          <Field label="FAT32 split size (MiB)">
            <NumberInput initial={splitMiB(form.split_bytes)} onNumber={(n) => set('split_bytes')(n * MiB)} />
          </Field>
        </div>
      </Panel>

      <Panel title="Downloads and index">
        <div class="settings__fields">
          <Field label="Download folder">
            <TextInput placeholder="Downloads/quorvex-switch" value={form.download_dir} onText={set('download_dir')} />
          </Field>
          <Field label="aria2c path (blank = auto)">
            <TextInput value={form.aria2_path} onText={set('aria2_path')} />
          </Field>
          <Field label="Game index backend">
            <TextInput value={form.gamesearch_base} onText={set('gamesearch_base')} />
          </Field>
          <Field label="Box art base">
            <TextInput value={form.covers_base} onText={set('covers_base')} />
          </Field>
          <Field label="Real-Debrid key">
            <TextInput masked value={form.rd_api_key} onText={set('rd_api_key')} />
          </Field>
          <Field label="TorBox key">
            <TextInput masked value={form.tb_api_key} onText={set('tb_api_key')} />
          </Field>
        </div>
      </Panel>

      <Panel title="MCP server">
        <div class="settings__fields">
          <p class="settings__mcp">
            Starts with the app on <span class="mono">127.0.0.1</span>; a port change or toggle applies on Save. Add
            it to an agent with <span class="mono settings__cmd">{mcpAddCommand(form.mcp_port)}</span>.
          </p>
          <Field label="Port">
            <NumberInput initial={form.mcp_port} onNumber={set('mcp_port')} />
          </Field>
          <label class="check-field">
            <input
              type="checkbox"
              class="check-field__box"
              checked={form.mcp_enabled}
              onChange={(e) => set('mcp_enabled')(e.currentTarget.checked)}
            />
            <span>Start the MCP server with the app</span>
          </label>
        </div>
      </Panel>

      <div class="settings__buttons">
        <Button type="submit" variant="primary" disabled={saving}>
          {saving ? 'Saving...' : 'Save settings'}
        </Button>
        <Button onClick={openDataDir}>Open data folder</Button>
      </div>
    </form>
  );
}
