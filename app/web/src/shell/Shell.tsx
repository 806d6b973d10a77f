// The frame: loads the snapshot, keeps its job list live from the two job events and from
// the job list read when a job starts, shows notices, and draws the top bar, rail, workspace,
// inspector and status bar.

import { useCallback, useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { api, onJobStarted } from '../api';
import { listen, type Unlisten } from '../bridge';
import { applyJob, applyJobList, applyProgress, applySnapshot, jobNotice, TOOL_JOB_ID } from '../jobs';
import { Notices } from '../notices';
import { SectionPage } from '../pages';
import { configResetNotice } from '../pages/settings';
import { sectionById, sectionForKey, type SectionId } from '../sections';
import type { AppSnapshot, Job, JobProgress } from '../types';
import { Backdrop } from './Backdrop';
import { Inspector } from './Inspector';
import { Notice } from './Notice';
import { Rail } from './Rail';
import { Startup } from './Startup';
import { StatusBar } from './StatusBar';
import { TopBar } from './TopBar';

export function Shell() {
  const [section, setSection] = useState<SectionId>('home');
  const [snap, setSnap] = useState<AppSnapshot | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  // Raised by reload only: the page starts afresh.
  const [pageKey, setPageKey] = useState(0);
  // Raised by reload and by every "job://job": the page reads its lists again but keeps what
  // the user typed or chose.
  const [refreshKey, setRefreshKey] = useState(0);
  const notices = useMemo(() => new Notices(setNotice), []);
  const shown = useRef<AppSnapshot | null>(null);
  shown.current = snap;
  // Ids whose row was asked for: a job's start or its first progress asks, once.
  const asked = useMemo(() => new Set<number>(), []);

  // A failed load keeps what is shown: the last snapshot, or the start-up screen.
  const loadSnapshot = useCallback(() => {
    api.snapshot().then(
      (next) => setSnap((s) => applySnapshot(s, next)),
      (error: unknown) => console.error('snapshot failed', error),
    );
  }, []);
  // The page starts afresh once the new snapshot is in (or its load failed), never from the
  // snapshot it replaces: a form would otherwise show the settings from before a save.
  const reload = useCallback(() => {
    const restart = () => {
      setPageKey((k) => k + 1);
      setRefreshKey((k) => k + 1);
    };
    api.snapshot().then(
      (next) => {
        setSnap((s) => applySnapshot(s, next));
        restart();
      },
      (error: unknown) => {
        console.error('snapshot failed', error);
        restart();
      },
    );
  }, []);
  const toast = useCallback((text: string) => notices.show(text), [notices]);
  // What start-up could not read of the settings file is told once, with the first snapshot.
  const resetText = snap?.config_reset ? configResetNotice(snap.config_reset) : null;
  useEffect(() => {
    if (resetText !== null) notices.show(resetText);
  }, [resetText, notices]);

  // Only the job list, read afresh: the page keeps its state, and no console probe (which
  // waits for a running MTP job to end) holds the new row back.
  const askForJob = useCallback(
    (id: number) => {
      if (id === TOOL_JOB_ID || asked.has(id)) return;
      asked.add(id);
      api.jobs().then(
        (list) => setSnap((s) => (s ? applyJobList(s, list) : s)),
        (error: unknown) => console.error('job list failed', error),
      );
    },
    [asked],
  );

  useEffect(() => {
    let alive = true;
    const unlisteners: Unlisten[] = [];
    const keep = (off: Unlisten) => {
      if (alive) unlisteners.push(off);
      else off().catch(() => {});
    };

    loadSnapshot();
    const offStarted = onJobStarted(askForJob);
    (async () => {
      keep(
        await listen<JobProgress>('job://progress', (p) => {
          setSnap((s) => (s ? applyProgress(s, p) : s));
          const current = shown.current;
          if (current && !current.jobs.some((j) => j.id === p.id)) askForJob(p.id);
        }),
      );
      keep(
        await listen<Job>('job://job', (job) => {
          setSnap((s) => (s ? applyJob(s, job) : s));
          const text = jobNotice(job);
          if (text !== null) notices.show(text);
          setRefreshKey((k) => k + 1);
        }),
      );
    })().catch((error: unknown) => console.error('event listen failed', error));

    const onKey = (e: KeyboardEvent) => {
      const id = sectionForKey(e);
      if (id === null) return;
      e.preventDefault();
      setSection(id);
    };
    window.addEventListener('keydown', onKey);

    return () => {
      alive = false;
      offStarted();
      window.removeEventListener('keydown', onKey);
      for (const off of unlisteners) off().catch(() => {});
      notices.dispose();
    };
  }, [loadSnapshot, notices, askForJob]);

  if (snap === null) return <Startup />;

  const current = sectionById(section);
  return (
    <div class="app">
      <Backdrop />
      <a class="skip" href="#workspace">
        Skip to content
      </a>
      <TopBar sectionLabel={current.label} status={snap.status} />
      <Rail current={section} onSelect={setSection} />
      <main id="workspace" class="workspace" tabIndex={-1}>
        <div class="workspace__inner">
          <SectionPage
            key={`${section}:${pageKey}`}
            section={section}
            snap={snap}
            reload={reload}
            toast={toast}
            refreshKey={refreshKey}
            go={setSection}
          />
        </div>
      </main>
      <Inspector snap={snap} refresh={loadSnapshot} />
      <StatusBar snap={snap} />
      <Notice text={notice} />
    </div>
  );
}
