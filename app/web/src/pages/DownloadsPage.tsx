// The download folder's files: send one to the console, show it, or delete it.

import { useEffect, useState } from 'preact/hooks';
import { api } from '../api';
import { errorText } from '../bridge';
import { sizeText } from '../format';
import type { FileEntry } from '../types';
import { Button } from '../widgets/Button';
import { confirmAction } from '../widgets/confirm';
import { EmptyState } from '../widgets/EmptyState';
import { Panel } from '../widgets/Panel';
import { downloadFiles, downloadsHint, targetWording } from './library';
import type { PageProps } from './types';
import { useGate } from './useGate';
import './page-common.css';

export function DownloadsPage({ snap, reload, toast, refreshKey }: PageProps) {
  const [files, setFiles] = useState<FileEntry[]>([]);
  const gate = useGate();

  useEffect(() => {
    const token = gate.begin();
    api.downloadsList().then(
      (reply) => gate.isCurrent(token) && setFiles(downloadFiles(reply)),
      (error: unknown) => gate.isCurrent(token) && toast(`downloads: ${errorText(error)}`),
    );
  }, [refreshKey, gate, toast]);

  const openFolder = () =>
    api
      .localRoot()
      .then((dir) => (dir ? api.reveal(dir) : null))
      .catch(() => {});
  const send = (f: FileEntry) =>
    api.downloadPush(f.path).then(
      () => toast(`sending ${f.name}`),
      (error: unknown) => toast(`send failed: ${errorText(error)}`),
    );
  const show = (f: FileEntry) => api.downloadOpen(f.path).catch(() => {});
  const remove = (f: FileEntry) => {
    if (!confirmAction(`Delete ${f.name}?`, 'The file is removed from the download folder.')) return;
    api.downloadDelete(f.path).then(reload, (error: unknown) => toast(`delete failed: ${errorText(error)}`));
  };

  return (
    <div class="page downloads">
      <header class="page__head">
        <h1 class="page__title">Downloads</h1>
        <div class="pg-tools">
          <Button small onClick={openFolder}>
            Open folder
          </Button>
          <Button small onClick={reload}>
            Refresh
          </Button>
        </div>
      </header>
      <section class="card" aria-label="Downloaded files">
        {files.length === 0 ? (
          <EmptyState title="No local packages" hint={downloadsHint(snap.config)} />
        ) : (
          <ul class="pg-rows pg-rows--scroll">
            {files.map((f) => (
              <li class="pg-row" key={f.path}>
                <span class="pg-row__name" title={f.name}>
                  {f.name}
                </span>
                <span class="pg-row__side">{sizeText(f.size)}</span>
                <span class="pg-row__actions">
                  <Button small variant="primary" onClick={() => send(f)}>
                    Send to Switch
                  </Button>
                  <Button small onClick={() => show(f)}>
                    Show
                  </Button>
                  <Button small variant="danger" onClick={() => remove(f)}>
                    Delete
                  </Button>
                </span>
              </li>
            ))}
          </ul>
        )}
      </section>
      <Panel title="Install target">
        <p class="pg-note">
          Sending a package uses <code class="pg-mono">{targetWording(snap.config.install_target)}</code>. NRO files always
          go to <code class="pg-mono">/switch</code> on the SD card.
        </p>
      </Panel>
    </div>
  );
}
