// One local package by its path: inspect it, split it for FAT32, merge parts, or send it.

import { useState } from 'preact/hooks';
import { api } from '../api';
import { errorText } from '../bridge';
import type { PackageInfo } from '../types';
import { Button } from '../widgets/Button';
import { Chip } from '../widgets/Chip';
import { EmptyState } from '../widgets/EmptyState';
import { Field, TextInput } from '../widgets/Field';
import { Panel } from '../widgets/Panel';
import { inspectionRows, splitMiB } from './convert';
import { mergeArgs } from './paths';
import type { PageProps } from './types';
import { useGate } from './useGate';
import './page-common.css';
import './convert.css';

const PLACEHOLDER = '/Users/you/Downloads/game.nsp';

// Nothing here is re-read when a job ends: the fields and the inspection stay as they are.
export function ConvertPage({ snap, toast }: PageProps) {
  const [path, setPath] = useState('');
  const [out, setOut] = useState('');
  const [inspection, setInspection] = useState<PackageInfo | null>(null);
  const gate = useGate();
  const empty = path === '';

  const inspect = () => {
    const p = path.trim();
    if (!p) return;
    const token = gate.begin();
    api.convertInspect(p).then(
      (info) => gate.isCurrent(token) && setInspection(info),
      (error: unknown) => {
        if (!gate.isCurrent(token)) return;
        setInspection(null);
        toast(`inspect failed: ${errorText(error)}`);
      },
    );
  };
  const split = () =>
    api.convertSplit(path.trim()).then(
      () => toast('splitting for FAT32'),
      (error: unknown) => toast(`split failed: ${errorText(error)}`),
    );
  const send = () => {
    const target = snap.config.install_target;
    api.installPath(path.trim(), null).then(
      () => toast(`sending to ${target}`),
      (error: unknown) => toast(`install failed: ${errorText(error)}`),
    );
  };
  const merge = () => {
    const { base, out: to } = mergeArgs(path, out);
    api.convertMerge(base, to).then(
      () => toast('merging parts'),
      (error: unknown) => toast(`merge failed: ${errorText(error)}`),
    );
  };

  const notes: [string, string][] = [
    [
      'Split for FAT32',
      `Writes <name>.00, .01 ... at ${splitMiB(snap.config.split_bytes)} MiB, the layout Tinfoil and DBI reassemble.`,
    ],
    ['Merge parts', 'Joins a .00/.01 set back into one NSP or XCI.'],
    ['Send to Switch', 'Uses the configured transport: SD install, NAND install, Tinfoil USB or the LAN installer.'],
    [
      'Not supported',
      'NSZ/XCZ decompression and XCI to NSP need console keys; this app identifies those files but does not transform them.',
    ],
  ];

  return (
    <div class="page convert">
      <header class="page__head">
        <h1 class="page__title">Convert</h1>
      </header>
      <Panel title="Convert and install" class="cv-main" actions={<Chip tone="laser">local files</Chip>}>
        <Field label="File or base path">
          <TextInput placeholder={PLACEHOLDER} value={path} onText={setPath} onKeyDown={(e) => e.key === 'Enter' && inspect()} />
        </Field>
        <div class="cv-actions">
          <Button variant="primary" onClick={inspect}>
            Inspect
          </Button>
          <Button disabled={empty} onClick={split}>
            Split for FAT32
          </Button>
          <Button disabled={empty} onClick={send}>
            Send to Switch
          </Button>
        </div>
        <div class="cv-merge">
          <Field label="Merge output">
            <TextInput placeholder={PLACEHOLDER} value={out} onText={setOut} />
          </Field>
          <Button disabled={empty} onClick={merge}>
            Merge parts
          </Button>
        </div>
      </Panel>
      <div class="cv-cols">
        <Panel title="Inspection">
          {inspection ? (
            <dl class="device__rows cv-inspection">
              {inspectionRows(inspection).map(([label, value]) => (
                <div class="device__row" key={label}>
                  <dt>{label}</dt>
                  <dd title={value}>{value}</dd>
                </div>
              ))}
            </dl>
          ) : (
            <EmptyState title="Nothing inspected" hint="Paste a path and press Inspect." />
          )}
        </Panel>
        <Panel title="What each action does">
          <dl class="cv-notes">
            {notes.map(([name, text]) => (
              <div class="cv-note" key={name}>
                <dt>{name}</dt>
                <dd>{text}</dd>
              </div>
            ))}
          </dl>
        </Panel>
      </div>
    </div>
  );
}
