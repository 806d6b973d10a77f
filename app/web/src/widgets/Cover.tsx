import { useEffect, useState } from 'preact/hooks';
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
  const [load, setLoad] = useState<Load>('loading');
  useEffect(() => setLoad('loading'), [url]);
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
          onLoad={() => setLoad('loaded')}
          onError={() => setLoad('failed')}
        />
      )}
    </div>
  );
}
