import { useState } from 'preact/hooks';
import { monogram } from '../format';

export interface CoverProps {
  url?: string | null;
  title: string;
  class?: string;
}

/** The cover image, or the title's monogram when there is none or it fails to load. */
export function Cover({ url, title, class: cls }: CoverProps) {
  const [failed, setFailed] = useState(false);
  const classes = `cover${cls ? ` ${cls}` : ''}`;
  if (!url || failed) {
    return (
      <div class={`${classes} cover--mono`} aria-hidden="true">
        {monogram(title)}
      </div>
    );
  }
  return <img class={classes} src={url} alt="" loading="lazy" onError={() => setFailed(true)} />;
}
