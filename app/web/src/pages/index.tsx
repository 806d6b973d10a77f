import type { SectionId } from '../sections';
import { ConsolePage } from './ConsolePage';
import { ControllerPage } from './ControllerPage';
import { ConvertPage } from './ConvertPage';
import { DevicesPage } from './DevicesPage';
import { DownloadsPage } from './DownloadsPage';
import { FilesPage } from './FilesPage';
import { GameIndexPage } from './GameIndexPage';
import { HomebrewPage } from './HomebrewPage';
import { LibraryPage } from './LibraryPage';
import { SectionTitle } from './SectionTitle';
import { SettingsPage } from './SettingsPage';
import type { PageProps } from './types';

/** The page drawn in the workspace for a section. */
export function SectionPage(props: PageProps & { section: SectionId }) {
  switch (props.section) {
    case 'home':
      return <ConsolePage {...props} />;
    case 'devices':
      return <DevicesPage {...props} />;
    case 'controller':
      return <ControllerPage {...props} />;
    case 'settings':
      return <SettingsPage {...props} />;
    case 'library':
      return <LibraryPage {...props} />;
    case 'store':
      return <GameIndexPage {...props} />;
    case 'downloads':
      return <DownloadsPage {...props} />;
    case 'files':
      return <FilesPage {...props} />;
    case 'convert':
      return <ConvertPage {...props} />;
    case 'homebrew':
      return <HomebrewPage {...props} />;
    default:
      return <SectionTitle {...props} id={props.section} />;
  }
}
