import type { ComponentType } from 'preact';
import type { SectionId } from '../sections';
import { ConvertPage } from './Convert';
import { DownloadsPage } from './Downloads';
import { FilesPage } from './Files';
import { GameIndexPage } from './GameIndex';
import { HomebrewPage } from './Homebrew';
import { LibraryPage } from './Library';
import { SectionTitle } from './SectionTitle';
import type { PageProps } from './types';

const PAGES: Partial<Record<SectionId, ComponentType<PageProps>>> = {
  library: LibraryPage,
  downloads: DownloadsPage,
  files: FilesPage,
  convert: ConvertPage,
  store: GameIndexPage,
  homebrew: HomebrewPage,
};

/** The page drawn in the workspace for a section. */
export function SectionPage(props: PageProps & { section: SectionId }) {
  const Page = PAGES[props.section];
  return Page ? <Page {...props} /> : <SectionTitle {...props} id={props.section} />;
}
