// The Settings page's form: which keys it saves, in which order, and the split size in MiB.

import type { Config, ConfigReset } from '../types';

export const MiB = 1_048_576;

/** The keys that "Save settings" sends, in this order. */
export const SETTINGS_KEYS = [
  'install_target',
  'mtp_serial',
  'syscon_addr',
  'syscon_port',
  'download_dir',
  'rd_api_key',
  'tb_api_key',
  'gamesearch_base',
  'covers_base',
  'aria2_path',
  'split_bytes',
  'mcp_port',
  'mcp_enabled',
] as const satisfies readonly (keyof Config)[];

export type SettingsKey = (typeof SETTINGS_KEYS)[number];
export type SettingsPatch = Pick<Config, SettingsKey>;

/** A split size as a whole number of MiB (the field shows this number). */
export function splitMiB(bytes: number): number {
  return Math.round(bytes / MiB);
}

/** The patch for config_set: the form's values as they are, the split size rounded to MiB. */
export function settingsPatch(form: Config): SettingsPatch {
  const patch = {} as Record<SettingsKey, unknown>;
  for (const key of SETTINGS_KEYS) patch[key] = form[key];
  patch.split_bytes = splitMiB(form.split_bytes) * MiB;
  return patch as SettingsPatch;
}

/** True when two settings records differ in a key that the form edits. */
export function formKeysDiffer(a: Config, b: Config): boolean {
  return SETTINGS_KEYS.some((key) => a[key] !== b[key]);
}

export function mcpAddCommand(port: number): string {
  return `claude mcp add --transport http quorvex-switch http://127.0.0.1:${port}/mcp`;
}

// An unreadable mcp_enabled (or file) turns the tool server off instead of back to its
// default, so "reset" would mislead about it.
const TOOL_SERVER_OFF = 'the tool server was turned off';

function resetWhat(r: ConfigReset): string {
  if (r.whole_file) return `config.json could not be read (${r.error}), so every setting was reset and ${TOOL_SERVER_OFF}`;
  const keys = r.reset.map((k) => k.key);
  const read = `config.json: could not read ${keys.join(', ')}`;
  const others = keys.filter((k) => k !== 'mcp_enabled');
  if (others.length === keys.length) return `${read}, so ${keys.length === 1 ? 'it was' : 'they were'} reset`;
  if (others.length === 0) return `${read}, so ${TOOL_SERVER_OFF}`;
  return `${read}, so ${others.join(', ')} ${others.length === 1 ? 'was' : 'were'} reset and ${TOOL_SERVER_OFF}`;
}

/** What start-up could not read of the settings file, and where the file as it was is kept. */
export function configResetText(r: ConfigReset): string {
  const what = resetWhat(r);
  return r.copy === null ? `${what}; no copy of the file could be kept` : `${what}; the file as it was is kept at ${r.copy}`;
}

/** The same, short enough for the notice line; the Settings page tells the rest. */
export function configResetNotice(r: ConfigReset): string {
  return `${resetWhat(r)} (see Settings)`;
}
