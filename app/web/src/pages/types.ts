import type { SectionId } from '../sections';
import type { AppSnapshot } from '../types';

/** What the frame hands every page. */
export interface PageProps {
  snap: AppSnapshot;
  /** Starts the current page afresh and loads the snapshot again. */
  reload: () => void;
  toast: (text: string) => void;
  refreshKey: number;
  go: (id: SectionId) => void;
}
