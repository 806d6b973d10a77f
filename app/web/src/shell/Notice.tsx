import { Chip } from '../widgets/Chip';

/** The one notice, announced politely; the whole text is also its tooltip. */
export function Notice({ text }: { text: string | null }) {
  return (
    <div class="notice" role="status" aria-live="polite">
      {text !== null && (
        <div class="notice__card" key={text}>
          <Chip tone="laser">Switch</Chip>
          <span class="notice__text" title={text}>
            {text}
          </span>
        </div>
      )}
    </div>
  );
}
