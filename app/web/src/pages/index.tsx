import type { SectionId } from '../sections';
import { SectionTitle } from './SectionTitle';
import type { PageProps } from './types';

/** The page drawn in the workspace for a section. */
export function SectionPage(props: PageProps & { section: SectionId }) {
  return <SectionTitle {...props} id={props.section} />;
}
