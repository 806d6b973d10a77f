import logoUrl from '../assets/logo.png';
import { linkChips } from '../frame';
import type { ProbeReport } from '../types';
import { Chip } from '../widgets/Chip';

export interface TopBarProps {
  sectionLabel: string;
  status: ProbeReport;
}

export function TopBar({ sectionLabel, status }: TopBarProps) {
  return (
    <header class="topbar" data-drag-region="">
      <div class="brand">
        <img class="brand__logo" src={logoUrl} width={28} height={28} alt="" />
        <span class="brand__name">Quorvex Switch</span>
      </div>
      <div class="topbar__section">{sectionLabel}</div>
      <div class="topbar__chips">
        {linkChips(status).map((c) => (
          <Chip key={c.text} tone={c.tone} live={c.live}>
            {c.text}
          </Chip>
        ))}
      </div>
    </header>
  );
}
