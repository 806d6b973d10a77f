import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { NOTICE_MS, Notices } from '../../src/notices';

describe('Notices', () => {
  let shown: (string | null)[];
  let notices: Notices;

  beforeEach(() => {
    vi.useFakeTimers();
    shown = [];
    notices = new Notices((t) => shown.push(t));
  });
  afterEach(() => {
    notices.dispose();
    vi.useRealTimers();
  });

  it('shows a text at once and removes it after 4.6 s', () => {
    notices.show('a: done');
    expect(notices.current).toBe('a: done');
    vi.advanceTimersByTime(NOTICE_MS - 1);
    expect(notices.current).toBe('a: done');
    vi.advanceTimersByTime(1);
    expect(notices.current).toBeNull();
    expect(shown).toEqual(['a: done', null]);
  });

  it('a second text replaces the first and keeps its full time', () => {
    notices.show('first');
    vi.advanceTimersByTime(3000);
    notices.show('second');
    expect(notices.current).toBe('second');
    vi.advanceTimersByTime(1600); // the first one's timer fires and leaves "second" alone
    expect(notices.current).toBe('second');
    vi.advanceTimersByTime(NOTICE_MS - 1600 - 1);
    expect(notices.current).toBe('second');
    vi.advanceTimersByTime(1);
    expect(notices.current).toBeNull();
  });

  it('the same text twice goes 4.6 s after its first showing', () => {
    notices.show('same');
    vi.advanceTimersByTime(2000);
    notices.show('same');
    vi.advanceTimersByTime(NOTICE_MS - 2000);
    expect(notices.current).toBeNull();
  });

  it('dispose stops pending removals', () => {
    notices.show('kept');
    notices.dispose();
    vi.advanceTimersByTime(NOTICE_MS * 2);
    expect(notices.current).toBe('kept');
  });
});
