// Section "home": the console link at a glance, the storages and the preflight checks.

import { api } from '../api';
import { sizeText } from '../format';
import type { DoctorCheck, StorageEntry } from '../types';
import { Button } from '../widgets/Button';
import { Chip } from '../widgets/Chip';
import { Panel } from '../widgets/Panel';
import { heroChips, heroFigures, heroLine, heroTitle, usedWidth } from './console';
import './console.css';
import type { PageProps } from './types';

export function ConsolePage({ snap, reload, go }: PageProps) {
  const status = snap.status;
  const title = heroTitle(status);
  const line = heroLine(status);
  // The checks' reply is not shown: the reload brings the snapshot's own checks.
  const recheck = () => void api.doctorRun().then(reload, reload);
  return (
    <div class="page console">
      <section class="card hero" aria-label="Console">
        <div class="hero__top">
          <div class="hero__text">
            <div class="hero__eyebrow">CONSOLE</div>
            <h1 class="hero__title ellipsis" title={title}>
              {title}
            </h1>
            <p class="hero__line">{line}</p>
          </div>
          <div class="hero__chips">
            {heroChips(status).map((c) => (
              <Chip key={c.text} tone={c.tone} live={c.live}>
                {c.text}
              </Chip>
            ))}
          </div>
        </div>
        <dl class="hero__figures">
          {heroFigures(snap).map(([value, caption]) => (
            <div class="figure" key={caption}>
              <dt class="figure__caption">{caption}</dt>
              <dd class="figure__value ellipsis" title={value}>
                {value}
              </dd>
            </div>
          ))}
        </dl>
        <div class="hero__actions">
          <Button variant="primary" onClick={() => go('library')}>
            Open library
          </Button>
          <Button onClick={() => go('controller')}>Virtual pad</Button>
          <Button onClick={() => go('files')}>Browse files</Button>
          <Button onClick={reload}>Rescan</Button>
        </div>
      </section>

      <div class="console__grid">
        <Panel
          title="Storages"
          actions={
            <Button small onClick={reload}>
              Refresh
            </Button>
          }
        >
          {status.storages.length === 0 ? (
            <p class="console__none">No MTP storages. Start DBI's MTP responder, then press Refresh.</p>
          ) : (
            <ul class="rows">
              {status.storages.map((s) => (
                <StorageRow key={s.id} storage={s} />
              ))}
            </ul>
          )}
        </Panel>
        <Panel
          title="Preflight"
          actions={
            <Button small onClick={recheck}>
              Re-check
            </Button>
          }
        >
          <ul class="rows">
            {(snap.doctor ?? []).map((c) => (
              <CheckRow key={c.name} check={c} />
            ))}
          </ul>
        </Panel>
      </div>
    </div>
  );
}

function StorageRow({ storage }: { storage: StorageEntry }) {
  const free = `${sizeText(storage.free_bytes)} free`;
  return (
    <li class="row storage">
      <div class="row__main">
        <div class="row__name ellipsis" title={storage.description}>
          {storage.description}
        </div>
        <div class="row__sub mono">{storage.kind}</div>
      </div>
      <div class="storage__use">
        <div class="bar storage__bar" role="presentation">
          <div class="bar__fill" style={{ width: `${usedWidth(storage)}%` }} />
        </div>
        <div class="storage__free mono">{free}</div>
      </div>
    </li>
  );
}

function CheckRow({ check }: { check: DoctorCheck }) {
  return (
    <li class="row check">
      <div class="check__head">
        <span class="row__name ellipsis" title={check.name}>
          {check.name}
        </span>
        {/* Every failed check reads "optional", also those that block installs. */}
        {check.ok ? <Chip tone="good">ok</Chip> : <Chip tone="warn">optional</Chip>}
      </div>
      <div class="check__detail mono ellipsis" title={check.detail}>
        {check.detail}
      </div>
    </li>
  );
}
