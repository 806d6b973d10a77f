import { api } from '../api';
import { progressWidth } from '../format';
import { deviceRows, type Tone } from '../frame';
import { QUEUE_ROWS } from '../jobs';
import type { AppSnapshot, Job } from '../types';
import { Button } from '../widgets/Button';
import { Chip } from '../widgets/Chip';

export interface InspectorProps {
  snap: AppSnapshot;
  /** Loads the snapshot again without starting the page afresh. */
  refresh: () => void;
}

export function Inspector({ snap, refresh }: InspectorProps) {
  return (
    <aside class="inspector" aria-label="Device and queue">
      <DeviceCard snap={snap} />
      <QueueCard jobs={snap.jobs} refresh={refresh} />
    </aside>
  );
}

function DeviceCard({ snap }: { snap: AppSnapshot }) {
  return (
    <section class="card device">
      <h2 class="card__title">Device</h2>
      <dl class="device__rows">
        {deviceRows(snap).map(([label, value]) => (
          <div class="device__row" key={label}>
            <dt>{label}</dt>
            <dd title={value}>{value}</dd>
          </div>
        ))}
      </dl>
    </section>
  );
}

function QueueCard({ jobs, refresh }: { jobs: Job[]; refresh: () => void }) {
  // Clear and Cancel show nothing on failure and then skip the reload.
  const clear = () => void api.jobsClear().then(refresh, () => {});
  return (
    <section class="card queue">
      <header class="card__head">
        <h2 class="card__title">Queue</h2>
        {jobs.length > 0 && (
          <Button small onClick={clear}>
            Clear
          </Button>
        )}
      </header>
      {jobs.length === 0 ? (
        <p class="queue__empty">No jobs yet. Installs, uploads and conversions show up here.</p>
      ) : (
        <ul class="queue__list">
          {jobs.slice(0, QUEUE_ROWS).map((job) => (
            <JobRow key={job.id} job={job} refresh={refresh} />
          ))}
        </ul>
      )}
    </section>
  );
}

const STATE_TONE: Record<string, Tone> = { done: 'good', failed: 'bad' };

function JobRow({ job, refresh }: { job: Job; refresh: () => void }) {
  const running = job.state === 'running';
  const cancel = () => void api.jobCancel(job.id).then(refresh, () => {});
  return (
    <li class={`job job--${job.state}`} data-job={job.id}>
      <div class="job__head">
        <span class="job__label" title={job.label}>
          {job.label}
        </span>
        {running ? (
          <Button small title="Cancel job" onClick={cancel}>
            Cancel
          </Button>
        ) : (
          <Chip tone={STATE_TONE[job.state] ?? 'warn'}>{job.state}</Chip>
        )}
      </div>
      {running ? (
        <div class="bar bar--live" role="presentation">
          <div class="bar__fill" style={{ width: `${progressWidth(job.done_bytes, job.total_bytes)}%` }} />
        </div>
      ) : (
        <div class="job__msg" title={job.message}>
          {job.message}
        </div>
      )}
    </li>
  );
}
