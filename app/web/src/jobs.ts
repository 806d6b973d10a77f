// How the two job events change the snapshot's job list, and which notice a job's end gives.

import type { AppSnapshot, Job, JobProgress } from './types';

/** Progress for a listed job updates its bytes; progress for any other id is dropped. */
export function applyProgress(snap: AppSnapshot, p: JobProgress): AppSnapshot {
  if (!snap.jobs.some((j) => j.id === p.id)) return snap;
  return {
    ...snap,
    jobs: snap.jobs.map((j) => (j.id === p.id ? { ...j, done_bytes: p.done, total_bytes: p.total } : j)),
  };
}

/** An ended job replaces its row, or goes to the front when the list lacks it. */
export function applyJob(snap: AppSnapshot, job: Job): AppSnapshot {
  const known = snap.jobs.some((j) => j.id === job.id);
  return {
    ...snap,
    jobs: known ? snap.jobs.map((j) => (j.id === job.id ? job : j)) : [job, ...snap.jobs],
  };
}

export function jobNotice(job: Job): string | null {
  switch (job.state) {
    case 'done':
      return `${job.label}: ${job.message || 'done'}`;
    case 'failed':
      return `${job.label} failed: ${job.message}`;
    default:
      return null;
  }
}

export const QUEUE_ROWS = 8;
