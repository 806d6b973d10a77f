import type { SectionId } from '../sections';
import type { AppSnapshot } from '../types';

/** What the frame hands every page. */
export interface PageProps {
  snap: AppSnapshot;
  /** Starts the current page afresh and loads the snapshot again. */
  reload: () => void;
  toast: (text: string) => void;
  /** Rises on every reload and every "job://job": a page reads its own lists again when it
   * changes. A job event does not start the page afresh, so what the user typed stays. */
  refreshKey: number;
  go: (id: SectionId) => void;
}
