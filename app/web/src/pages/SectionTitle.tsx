import { sectionById, type SectionId } from '../sections';
import type { PageProps } from './types';

/** Stands in for a section until its page is built: the section's title. */
export function SectionTitle({ id }: PageProps & { id: SectionId }) {
  return (
    <div class="page">
      <header class="page__head">
        <h1 class="page__title">{sectionById(id).label}</h1>
      </header>
    </div>
  );
}
