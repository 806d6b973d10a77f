// Searches the game index or the Internet Archive and starts downloads from the hits.

import { useRef, useState } from 'preact/hooks';
import { api } from '../api';
import { errorText } from '../bridge';
import { sizeText } from '../format';
import type { GameHit, IaFile, IaItem } from '../types';
import { Button } from '../widgets/Button';
import { Chip } from '../widgets/Chip';
import { Cover } from '../widgets/Cover';
import { EmptyState } from '../widgets/EmptyState';
import { TextInput } from '../widgets/Field';
import { Segmented } from '../widgets/Segmented';
import { archiveLine, hasDebrid, hitCover, hitLine, hitPlatform, indexHint, searchLabel, type SearchSource } from './game-index';
import type { PageProps } from './types';
import { useGate } from './useGate';
import './page-common.css';
import './game-index.css';

const SOURCES = [
  { value: 'index', label: 'Game index' },
  { value: 'archive', label: 'Internet Archive' },
] as const;

// A job's end changes nothing here: the source, the query and both result lists stay.
export function GameIndexPage({ snap, toast }: PageProps) {
  const [source, setSource] = useState<SearchSource>('index');
  const [query, setQuery] = useState('');
  const [hits, setHits] = useState<GameHit[]>([]);
  const [items, setItems] = useState<IaItem[]>([]);
  const [files, setFiles] = useState<Record<string, IaFile[]>>({});
  const [searching, setSearching] = useState(false);
  const indexGate = useGate();
  const archiveGate = useGate();
  const outstanding = useRef(0);

  const search = () => {
    const q = query.trim();
    if (!q) return;
    const gate = source === 'index' ? indexGate : archiveGate;
    const token = gate.begin();
    outstanding.current += 1;
    setSearching(true);
    const request =
      source === 'index'
        ? api.storeSearch(q, 20).then((reply) => gate.isCurrent(token) && setHits(reply))
        : api.iaSearch(q, 15).then((reply) => gate.isCurrent(token) && setItems(reply));
    request
      .catch((error: unknown) => gate.isCurrent(token) && toast(`search failed: ${errorText(error)}`))
      .finally(() => {
        outstanding.current -= 1;
        if (outstanding.current === 0) setSearching(false);
      });
  };

  const download = (hit: GameHit) =>
    api.storeDownload(hit.gameSlug).then(
      () => toast(`downloading ${hit.title}`),
      (error: unknown) => toast(`download failed: ${errorText(error)}`),
    );
  const listFiles = (item: IaItem) =>
    api.iaFiles(item.id).then(
      (reply) => setFiles((f) => ({ ...f, [item.id]: reply })),
      (error: unknown) => toast(`files: ${errorText(error)}`),
    );
  const get = (file: IaFile) =>
    api.downloadUrl(file.url, file.name).then(
      () => toast(`downloading ${file.name}`),
      (error: unknown) => toast(`download failed: ${errorText(error)}`),
    );

  const label = searchLabel(source);
  return (
    <div class="page store">
      <header class="page__head">
        <h1 class="page__title">Game Index</h1>
        {hasDebrid(snap.config) ? <Chip tone="good">debrid connected</Chip> : <Chip tone="warn">no debrid key</Chip>}
      </header>
      <div class="pg-toolrow gi-tools">
        <Segmented label="Search source" options={SOURCES} value={source} onChange={setSource} />
        <TextInput
          search
          class="gi-query"
          aria-label={label}
          placeholder={label}
          value={query}
          onText={setQuery}
          onKeyDown={(e) => e.key === 'Enter' && search()}
        />
        <Button variant="primary" disabled={searching} onClick={search}>
          {searching ? 'Searching...' : 'Search'}
        </Button>
      </div>
      {source === 'index' ? (
        hits.length === 0 ? (
          <EmptyState title="Search the game index" hint={indexHint(snap.config)} />
        ) : (
          <div class="gi-grid" role="list" aria-label="Game index hits">
            {hits.map((hit) => (
              <article class="card gi-card" role="listitem" key={hit.id}>
                <Cover url={hitCover(hit)} title={hit.title} class="gi-card__cover" />
                <div class="gi-card__title" title={hit.title}>
                  {hit.title}
                </div>
                <div class="gi-card__meta">
                  <span class="pg-tag">{hitPlatform(hit)}</span>
                  <span class="gi-card__line" title={hitLine(hit)}>
                    {hitLine(hit)}
                  </span>
                </div>
                <div class="gi-card__actions">
                  <Button small variant="primary" onClick={() => download(hit)}>
                    Download
                  </Button>
                </div>
              </article>
            ))}
          </div>
        )
      ) : items.length === 0 ? (
        <EmptyState title="Search the Internet Archive" hint="Direct NSP, XCI and homebrew packs." />
      ) : (
        <div class="gi-items" role="list" aria-label="Internet Archive items">
          {items.map((item) => (
            <article class="card gi-item" role="listitem" key={item.id}>
              <div class="gi-item__head">
                <div class="gi-item__text">
                  <div class="gi-card__title" title={item.title}>
                    {item.title}
                  </div>
                  <div class="gi-card__line">{archiveLine(item)}</div>
                </div>
                <Button small onClick={() => listFiles(item)}>
                  Files
                </Button>
              </div>
              {files[item.id] && files[item.id].length > 0 && (
                <ul class="pg-rows pg-rows--scroll gi-files">
                  {files[item.id].map((file) => (
                    <li class="pg-row" key={file.url}>
                      <span class="pg-row__name pg-mono" title={file.name}>
                        {file.name}
                      </span>
                      <span class="pg-row__side">{sizeText(file.size_bytes)}</span>
                      <span class="pg-row__actions">
                        <Button small variant="primary" onClick={() => get(file)}>
                          Get
                        </Button>
                      </span>
                    </li>
                  ))}
                </ul>
              )}
            </article>
          ))}
        </div>
      )}
    </div>
  );
}
