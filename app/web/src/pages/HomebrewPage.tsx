// The homebrew catalog with each tool's latest release; Install puts its NRO into /switch.

import { useEffect, useState } from 'preact/hooks';
import { api } from '../api';
import { errorText } from '../bridge';
import type { CatalogEntry } from '../types';
import { Button } from '../widgets/Button';
import { Chip } from '../widgets/Chip';
import { EmptyState } from '../widgets/EmptyState';
import { Panel } from '../widgets/Panel';
import { releaseLine } from './game-index';
import type { PageProps } from './types';
import { useGate } from './useGate';
import './page-common.css';
import './game-index.css';

export function HomebrewPage({ toast, refreshKey }: PageProps) {
  const [entries, setEntries] = useState<CatalogEntry[]>([]);
  const [loading, setLoading] = useState(false);
  const gate = useGate();

  const load = (refresh: boolean) => {
    const token = gate.begin();
    setLoading(true);
    api
      .homebrewCatalog(refresh)
      .then(
        (reply) => gate.isCurrent(token) && setEntries(reply),
        (error: unknown) => gate.isCurrent(token) && toast(`catalog: ${errorText(error)}`),
      )
      .finally(() => gate.isCurrent(token) && setLoading(false));
  };

  // At creation and after a job's end: the cached catalog; "Refresh" asks GitHub again.
  useEffect(() => load(false), [refreshKey]);

  const install = (e: CatalogEntry) =>
    api.homebrewInstall(e.id).then(
      () => toast(`installing ${e.name} to /switch`),
      (error: unknown) => toast(`install failed: ${errorText(error)}`),
    );

  return (
    <div class="page homebrew">
      <header class="page__head">
        <h1 class="page__title">Homebrew</h1>
        <div class="pg-tools">
          <Button small disabled={loading} onClick={() => load(true)}>
            {loading ? 'Checking GitHub...' : 'Refresh'}
          </Button>
        </div>
      </header>
      {entries.length === 0 ? (
        <EmptyState title={loading ? 'Loading catalog...' : 'No catalog'} />
      ) : (
        <div class="hb-grid" role="list" aria-label="Homebrew catalog">
          {entries.map((e) => (
            <article class="card hb-card" role="listitem" key={e.id}>
              <header class="hb-card__head">
                <h2 class="hb-card__name" title={e.name}>
                  {e.name}
                </h2>
                <span class="pg-tag">{e.category}</span>
              </header>
              <p class="hb-card__desc" title={e.description}>{e.description}</p>
              <code class="pg-mono hb-card__repo" title={e.repo}>
                {e.repo}
              </code>
              <div class="hb-card__foot">
                <span class="hb-card__release" title={releaseLine(e)}>
                  {releaseLine(e)}
                </span>
                {e.nro_url ? (
                  <Button small variant="primary" onClick={() => install(e)}>
                    Install
                  </Button>
                ) : (
                  <Chip tone="warn">unavailable</Chip>
                )}
              </div>
            </article>
          ))}
        </div>
      )}
      <Panel title="Where it goes">
        <p class="pg-note">
          NROs are pushed to <code class="pg-mono">/switch</code> on the SD card (MTP first, FTP as the fallback), so they
          appear in the homebrew menu. sys-con is the one the virtual pad needs; DBI and Awoo are the two installers the
          USB paths talk to.
        </p>
      </Panel>
    </div>
  );
}
