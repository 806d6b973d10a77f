// One local package by its path: inspect it, split it for FAT32, merge parts, or send it.

import { useState } from 'preact/hooks';
import { api } from '../api';
import { errorText } from '../bridge';
import type { PackageInfo } from '../types';
import { Button } from '../widgets/Button';
import { Chip } from '../widgets/Chip';
import { EmptyState } from '../widgets/EmptyState';
import { inspectionRows, splitMiB } from './convertView';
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
      <section class="card cv-main">
        <header class="card__head">
          <h2 class="card__title">Convert and install</h2>
          <Chip tone="laser">local files</Chip>
        </header>
        <label class="pg-field">
          <span class="pg-field__label">File or base path</span>
          <input
            class="pg-input"
            type="text"
            spellcheck={false}
            placeholder={PLACEHOLDER}
            value={path}
            onInput={(e) => setPath(e.currentTarget.value)}
            onKeyDown={(e) => e.key === 'Enter' && inspect()}
          />
        </label>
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
          <label class="pg-field">
            <span class="pg-field__label">Merge output</span>
            <input
              class="pg-input"
              type="text"
              spellcheck={false}
              placeholder={PLACEHOLDER}
              value={out}
              onInput={(e) => setOut(e.currentTarget.value)}
            />
          </label>
          <Button disabled={empty} onClick={merge}>
            Merge parts
          </Button>
        </div>
      </section>
      <div class="cv-cols">
        <section class="card">
          <h2 class="card__title">Inspection</h2>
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
        </section>
        <section class="card">
          <h2 class="card__title">What each action does</h2>
          <dl class="cv-notes">
            {notes.map(([name, text]) => (
              <div class="cv-note" key={name}>
                <dt>{name}</dt>
                <dd>{text}</dd>
              </div>
            ))}
          </dl>
        </section>
      </div>
    </div>
  );
}
