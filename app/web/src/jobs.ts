// How the two job events and a fresh job list change the snapshot's job list, and which
// notice a job's end gives.

import type { AppSnapshot, Job, JobProgress } from './types';

/** Progress for a listed job updates its bytes; the shell asks for the list when the id is
 * not listed. */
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

/** Assistant tool work reports progress under this id; no job of the list has it. */
export const TOOL_JOB_ID = 0;

/** The back end's job list replaces the shown one, except that a row already ended stays
 * ended: a list read just before a job's end can arrive after its "job://job". */
export function applyJobList(snap: AppSnapshot, fresh: Job[]): AppSnapshot {
  const shown = new Map(snap.jobs.map((j) => [j.id, j]));
  return {
    ...snap,
    jobs: fresh.map((j) => {
      const old = shown.get(j.id);
      return old && old.state !== 'running' && j.state === 'running' ? old : j;
    }),
  };
}

/** A snapshot read afresh replaces the shown one, its job list merged as `applyJobList` does:
 * a snapshot's list is as old as the moment the back end read it. */
export function applySnapshot(shown: AppSnapshot | null, next: AppSnapshot): AppSnapshot {
  return shown ? { ...next, jobs: applyJobList(shown, next.jobs).jobs } : next;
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
