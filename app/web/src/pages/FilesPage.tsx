// Two panes: this computer (upload the chosen file) and a console storage over MTP (a click on a
// file downloads it into the folder shown on the left).

import { useEffect, useState } from 'preact/hooks';
import { api } from '../api';
import { errorText } from '../bridge';
import type { FileEntry } from '../types';
import { Button } from '../widgets/Button';
import { confirmAction } from '../widgets/confirm';
import { EmptyState } from '../widgets/EmptyState';
import { Select } from '../widgets/Field';
import { Panel } from '../widgets/Panel';
import { entrySide, overwriteQuestion, storageOptions } from './convert';
import { upPath } from './paths';
import type { PageProps } from './types';
import { useGate } from './useGate';
import './page-common.css';
import './files.css';

export function FilesPage({ snap, reload, toast, refreshKey }: PageProps) {
  const [localDir, setLocalDir] = useState('');
  const [localEntries, setLocalEntries] = useState<FileEntry[]>([]);
  const [storage, setStorage] = useState('sd');
  const [consolePath, setConsolePath] = useState('/');
  const [consoleEntries, setConsoleEntries] = useState<FileEntry[]>([]);
  const [selected, setSelected] = useState<FileEntry | null>(null);
  const localGate = useGate();
  const consoleGate = useGate();
  const mtpOk = snap.status.mtp_ok;

  // The download folder, unless the user already went elsewhere; a failure leaves the pane empty.
  useEffect(() => {
    if (localDir) return;
    api.localRoot().then(
      (root) => root && setLocalDir((dir) => dir || root),
      () => {},
    );
  }, [refreshKey]);

  useEffect(() => {
    if (!localDir) return;
    const token = localGate.begin();
    api.fmLocal(localDir).then(
      (reply) => localGate.isCurrent(token) && setLocalEntries(reply),
      (error: unknown) => localGate.isCurrent(token) && toast(`local: ${errorText(error)}`),
    );
  }, [localDir, refreshKey, localGate, toast]);

  useEffect(() => {
    const token = consoleGate.begin();
    if (!mtpOk) {
      setConsoleEntries([]);
      return;
    }
    api.listStorage(storage, consolePath).then(
      (reply) => consoleGate.isCurrent(token) && setConsoleEntries(reply),
      (error: unknown) => consoleGate.isCurrent(token) && toast(`storage: ${errorText(error)}`),
    );
  }, [storage, consolePath, mtpOk, refreshKey, consoleGate, toast]);

  const openLocal = (e: FileEntry) => (e.is_dir ? setLocalDir(e.path) : setSelected(e));
  const upload = () => {
    if (!selected) return;
    const dir = consolePath;
    api.uploadLocal(selected.path, storage, dir).then(
      () => toast(`uploading ${selected.name} to ${dir}`),
      (error: unknown) => toast(`upload failed: ${errorText(error)}`),
    );
  };
  const openConsole = (e: FileEntry) => {
    if (e.is_dir) {
      setConsolePath(e.path);
      return;
    }
    const ask = overwriteQuestion(localEntries, e.name, localDir);
    if (ask && !confirmAction(ask.question, ask.detail)) return;
    api.downloadRemote(storage, e.path, localDir).then(
      () => toast(`downloading ${e.name}`),
      (error: unknown) => toast(`download failed: ${errorText(error)}`),
    );
  };
  const chooseStorage = (kind: string) => {
    setStorage(kind);
    setConsolePath('/');
  };

  return (
    <div class="page files">
      <header class="page__head">
        <h1 class="page__title">Files</h1>
        <div class="pg-tools">
          <Button small onClick={reload}>
            Refresh
          </Button>
        </div>
      </header>
      <div class="fm-panes">
        <Panel title="This computer" class="fm-pane">
          <div class="fm-where">
            <Button small onClick={() => setLocalDir((dir) => (dir ? upPath(dir) : dir))} disabled={!localDir}>
              Up
            </Button>
            <code class="pg-mono fm-path" title={localDir}>
              {localDir}
            </code>
          </div>
          {localEntries.length === 0 ? (
            <p class="fm-none">Empty folder</p>
          ) : (
            <FileRows label="Local folder" entries={localEntries} selected={selected} onOpen={openLocal} />
          )}
          <footer class="fm-foot">
            <Button small variant="primary" disabled={!selected} onClick={upload} title={`Upload to ${consolePath}`}>
              Upload to {consolePath}
            </Button>
          </footer>
        </Panel>
        <Panel
          title="Console"
          class="fm-pane"
          actions={
            <Select
              small
              class="fm-storage"
              aria-label="Storage unit"
              value={storage}
              options={storageOptions(snap.status.storages)}
              onChoose={chooseStorage}
            />
          }
        >
          <div class="fm-where">
            <Button small onClick={() => setConsolePath(upPath)}>
              Up
            </Button>
            <code class="pg-mono fm-path" title={consolePath}>
              {consolePath}
            </code>
          </div>
          {consoleEntries.length === 0 ? (
            mtpOk ? (
              <p class="fm-none">Empty folder</p>
            ) : (
              <EmptyState title="No MTP responder" hint="Start DBI's MTP responder over USB." />
            )
          ) : (
            <FileRows label="Console folder" entries={consoleEntries} selected={null} onOpen={openConsole} />
          )}
          <footer class="fm-foot">
            <span class="pg-note">Click a file to download it here.</span>
          </footer>
        </Panel>
      </div>
    </div>
  );
}

interface FileRowsProps {
  label: string;
  entries: FileEntry[];
  /** The chosen file, highlighted where it is listed. */
  selected: FileEntry | null;
  onOpen: (e: FileEntry) => void;
}

/** A folder's entries as buttons: folders open, files are chosen or downloaded. */
function FileRows({ label, entries, selected, onOpen }: FileRowsProps) {
  return (
    <ul class="pg-rows pg-rows--scroll fm-list" aria-label={label}>
      {entries.map((e) => {
        const isSelected = !e.is_dir && selected?.path === e.path;
        return (
          <li key={e.path}>
            <button
              type="button"
              class={`pg-row pg-row--button${e.is_dir ? ' pg-row--dir' : ''}${isSelected ? ' is-selected' : ''}`}
              aria-pressed={e.is_dir || selected === null ? undefined : isSelected}
              onClick={() => onOpen(e)}
            >
              <span class="pg-row__name" title={e.name}>
                {e.name}
              </span>
              <span class="pg-row__side">{entrySide(e)}</span>
            </button>
          </li>
        );
      })}
    </ul>
  );
}
