import { Icon } from '../icons';
import { SECTIONS, type SectionId } from '../sections';

export interface RailProps {
  current: SectionId;
  onSelect: (id: SectionId) => void;
}

export function Rail({ current, onSelect }: RailProps) {
  return (
    <nav class="rail" aria-label="Sections">
      <ul class="rail__list">
        {SECTIONS.map((s, i) => {
          const on = s.id === current;
          return (
            <li key={s.id} class="rail__slot" style={{ '--i': i }}>
              <button
                type="button"
                class={`rail__item${on ? ' is-current' : ''}`}
                aria-current={on ? 'page' : undefined}
                title={`${s.label} (Alt+${i + 1})`}
                data-section={s.id}
                onClick={() => onSelect(s.id)}
              >
                <Icon name={s.icon} size={17} stroke={1.8} class="rail__icon" />
                <span class="rail__label">{s.label}</span>
              </button>
            </li>
          );
        })}
      </ul>
    </nav>
  );
}
