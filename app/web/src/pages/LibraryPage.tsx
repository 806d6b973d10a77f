// Installed titles or local packages as cover tiles; local ones install, installed ones save.

import { useEffect, useMemo, useState } from 'preact/hooks';
import { api } from '../api';
import { errorText } from '../bridge';
import type { LibraryEntry } from '../types';
import { Button } from '../widgets/Button';
import { Cover } from '../widgets/Cover';
import { EmptyState } from '../widgets/EmptyState';
import { TextInput } from '../widgets/Field';
import { Panel } from '../widgets/Panel';
import { Segmented } from '../widgets/Segmented';
import { VirtualGrid } from '../widgets/VirtualGrid';
import {
  countText,
  filterTitles,
  initialSource,
  libraryEmpty,
  libraryHeading,
  tileLine,
  type LibrarySource,
} from './library';
import type { PageProps } from './types';
import { useGate } from './useGate';
import './page-common.css';
import './library.css';

const SOURCES = [
  { value: 'installed', label: 'Installed' },
  { value: 'local', label: 'Local' },
] as const;

/** The tile below its square cover: name, size line and buttons (kept in step with library.css). */
const TILE_INFO = 100;

export function LibraryPage({ snap, reload, toast, refreshKey }: PageProps) {
  const [source, setSource] = useState<LibrarySource>(() => initialSource(snap));
  const [items, setItems] = useState<LibraryEntry[]>([]);
  const [filter, setFilter] = useState('');
  const [loading, setLoading] = useState(false);
  const gate = useGate();

  // A job's end lists again but keeps the source and the filter.
  useEffect(() => {
    const token = gate.begin();
    setLoading(true);
    api
      .library(source)
      .then(
        (reply) => gate.isCurrent(token) && setItems(reply),
        (error: unknown) => gate.isCurrent(token) && toast(`library: ${errorText(error)}`),
      )
      .finally(() => gate.isCurrent(token) && setLoading(false));
  }, [source, refreshKey, gate, toast]);

  const chooseSource = (next: LibrarySource) => {
    if (next === source) return;
    setItems([]);
    setSource(next);
  };

  const shown = useMemo(() => filterTitles(items, filter), [items, filter]);
  const empty = libraryEmpty(source, loading);

  const install = (e: LibraryEntry) =>
    api.installPath(e.path, null).then(
      () => toast(`installing ${e.name}`),
      (error: unknown) => toast(`install failed: ${errorText(error)}`),
    );
  const save = (e: LibraryEntry) =>
    api
      .localRoot()
      .then((dir) => api.downloadRemote('installed', e.path, dir))
      .then(
        () => toast(`saving ${e.name}`),
        (error: unknown) => toast(`download failed: ${errorText(error)}`),
      );
  const show = (e: LibraryEntry) => api.reveal(e.path).catch(() => {});

  return (
    <div class="page library">
      <header class="page__head">
        <h1 class="page__title">{libraryHeading(source)}</h1>
        <div class="pg-tools">
          <TextInput
            search
            class="lib-filter"
            aria-label="Filter by title"
            placeholder="Filter by title"
            value={filter}
            onText={setFilter}
          />
          <Button onClick={reload}>Rescan</Button>
        </div>
      </header>
      <div class="pg-toolrow">
        <Segmented label="Library source" options={SOURCES} value={source} onChange={chooseSource} />
        {shown.length > 0 && <span class="lib-count">{countText(shown.length)}</span>}
      </div>
      {shown.length === 0 ? (
        <EmptyState title={empty.title} hint={empty.hint} />
      ) : (
        <VirtualGrid
          class="lib-grid"
          label={libraryHeading(source)}
          items={shown}
          minColumn={190}
          gap={14}
          infoHeight={TILE_INFO}
          keyOf={(e) => e.path}
          render={(e) => <Tile entry={e} source={source} onInstall={install} onSave={save} onShow={show} />}
        />
      )}
      <Panel title="Title art" class="lib-art">
        <p class="lib-art__text">
          Switch box art is served by <code class="pg-mono">{snap.config.covers_base}</code> under{' '}
          <code class="pg-mono">/switch/repo/COV/[TITLEID].JPG</code>. Titles without art show a monogram.
        </p>
      </Panel>
    </div>
  );
}

interface TileProps {
  entry: LibraryEntry;
  source: LibrarySource;
  onInstall: (e: LibraryEntry) => void;
  onSave: (e: LibraryEntry) => void;
  onShow: (e: LibraryEntry) => void;
}

function Tile({ entry, source, onInstall, onSave, onShow }: TileProps) {
  const line = tileLine(entry);
  return (
    <article class="lib-tile" data-path={entry.path}>
      <Cover url={entry.cover} title={entry.name} class="lib-tile__cover" />
      <div class="lib-tile__body">
        <div class="lib-tile__name" title={entry.name}>
          {entry.name}
        </div>
        <div class="lib-tile__meta">
          <span class="lib-tile__size">{line.left}</span>
          <span class="lib-tile__id" title={line.right || undefined}>
            {line.right}
          </span>
        </div>
        <div class="lib-tile__actions">
          {source === 'installed' ? (
            <Button small onClick={() => onSave(entry)}>
              Save
            </Button>
          ) : (
            <>
              <Button small variant="primary" onClick={() => onInstall(entry)}>
                Install
              </Button>
              <Button small onClick={() => onShow(entry)}>
                Show
              </Button>
            </>
          )}
        </div>
      </div>
    </article>
  );
}
