import { describe, expect, it } from 'vitest';
import { applyJob, applyJobList, applyProgress, applySnapshot, jobNotice } from '../../src/jobs';
import type { AppSnapshot, Job } from '../../src/types';
import { job, snapshot } from '../fixtures';

describe('applyProgress', () => {
  const snap = snapshot({ jobs: [job({ id: 3 }), job({ id: 7 })] });

  it('updates only the matching job', () => {
    const next = applyProgress(snap, { id: 7, done: 1048576, total: 4194304 });
    expect(next.jobs.map((j) => [j.id, j.done_bytes, j.total_bytes])).toEqual([
      [3, 0, 0],
      [7, 1048576, 4194304],
    ]);
    expect(snap.jobs[1].done_bytes).toBe(0);
  });

  it('drops progress for a job the list lacks (tool work has id 0)', () => {
    expect(applyProgress(snap, { id: 0, done: 1, total: 2 })).toBe(snap);
    expect(applyProgress(snap, { id: 99, done: 1, total: 2 })).toBe(snap);
  });
});

describe('applyJob', () => {
  const snap: AppSnapshot = snapshot({ jobs: [job({ id: 2 }), job({ id: 1, label: 'old' })] });

  it('replaces a listed job in place', () => {
    const ended = job({ id: 1, label: 'old', state: 'done', message: 'sent' });
    const next = applyJob(snap, ended);
    expect(next.jobs.map((j) => j.id)).toEqual([2, 1]);
    expect(next.jobs[1]).toEqual(ended);
  });

  it('puts an unknown job at the front', () => {
    const next = applyJob(snap, job({ id: 9, state: 'failed' }));
    expect(next.jobs.map((j) => j.id)).toEqual([9, 2, 1]);
  });
});

describe('applyJobList', () => {
  const snap = snapshot({
    jobs: [
      job({ id: 4, state: 'done', message: 'installed' }),
      job({ id: 3, done_bytes: 10, total_bytes: 100 }),
      job({ id: 2, state: 'done' }),
    ],
  });

  it('replaces the list with the fresh one, new jobs and bytes included', () => {
    const fresh = [job({ id: 5, label: 'new.nsp', total_bytes: 9 }), job({ id: 3, done_bytes: 60, total_bytes: 100 }), job({ id: 2, state: 'done' })];
    expect(applyJobList(snap, fresh).jobs).toEqual(fresh);
    expect(applyJobList(snap, []).jobs).toEqual([]);
  });

  it('keeps an ended row ended when the list was read before that end', () => {
    const stale = [job({ id: 4, done_bytes: 50 }), job({ id: 3, state: 'cancelled', message: 'job 3 was cancelled' })];
    expect(applyJobList(snap, stale).jobs).toEqual([snap.jobs[0], stale[1]]);
  });
});

describe('applySnapshot', () => {
  it('takes the fresh snapshot whole, except that a row ended since it was read stays ended', () => {
    // Cancel answers, the page asks for a snapshot, the job ends and its end is shown; then the
    // snapshot, read while the job still ran, arrives.
    const shown = snapshot({ jobs: [job({ id: 3, state: 'cancelled', message: 'job 3 was cancelled' })] });
    const next = snapshot({ jobs: [job({ id: 3, done_bytes: 5 }), job({ id: 4, state: 'done' })], hosts: [] });
    expect(applySnapshot(shown, next)).toEqual({ ...next, jobs: [shown.jobs[0], next.jobs[1]] });
    expect(applySnapshot(null, next)).toBe(next);
  });
});

describe('jobNotice', () => {
  it.each<[Partial<Job>, string | null]>([
    [{ label: 'game.nsp', state: 'done', message: 'installed to SD' }, 'game.nsp: installed to SD'],
    [{ label: 'game.nsp', state: 'done', message: '' }, 'game.nsp: done'],
    [{ label: 'game.nsp', state: 'failed', message: 'io: broken pipe' }, 'game.nsp failed: io: broken pipe'],
    [{ label: 'game.nsp', state: 'failed', message: '' }, 'game.nsp failed: '],
    [{ label: 'game.nsp', state: 'cancelled', message: 'job 4 was cancelled' }, null],
    [{ label: 'game.nsp', state: 'running', message: '' }, null],
  ])('%j -> %j', (fields, text) => {
    expect(jobNotice(job(fields))).toBe(text);
  });
});
