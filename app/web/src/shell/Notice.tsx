import { Chip } from '../widgets/Chip';

/** The one notice line, announced politely. */
export function Notice({ text }: { text: string | null }) {
  return (
    <div class="notice" role="status" aria-live="polite">
      {text !== null && (
        <div class="notice__card" key={text}>
          <Chip tone="laser">Switch</Chip>
          <span class="notice__text">{text}</span>
        </div>
      )}
    </div>
  );
}
