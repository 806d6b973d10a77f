import type { SectionId } from '../sections';
import { ConsolePage } from './ConsolePage';
import { ControllerPage } from './ControllerPage';
import { DevicesPage } from './DevicesPage';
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
    default:
      return <SectionTitle {...props} id={props.section} />;
  }
}
