import { useState } from 'preact/hooks';
import { monogram } from '../format';

export interface CoverProps {
  url?: string | null;
  title: string;
  class?: string;
}

type Load = 'loading' | 'loaded' | 'failed';

/** The cover image over the title's monogram: the monogram shows while the image loads, and
 * stays when there is no image or it fails to load. */
export function Cover({ url, title, class: cls }: CoverProps) {
  // The state belongs to one address: a new address starts loading, even if the old one's
  // image had already loaded or failed.
  const [state, setState] = useState<{ url: string | null | undefined; load: Load }>({ url, load: 'loading' });
  const load: Load = state.url === url ? state.load : 'loading';
  const classes = `cover${cls ? ` ${cls}` : ''}${load === 'loaded' && url ? '' : ' cover--mono'}`;
  return (
    <div class={classes} data-cover={url && load !== 'failed' ? load : 'none'} aria-hidden="true">
      {!(url && load === 'loaded') && <span class="cover__mono">{monogram(title)}</span>}
      {url && load !== 'failed' && (
        <img
          class="cover__img"
          src={url}
          alt=""
          loading="lazy"
          decoding="async"
          onLoad={() => setState({ url, load: 'loaded' })}
          onError={() => setState({ url, load: 'failed' })}
        />
      )}
    </div>
  );
}
