// The frame's endless decorations (breathing chips, the progress sheen) stand
// still while nobody can see them move: the page hidden (window minimised or covered) or the
// window without the focus. The stylesheet pauses them under :root[data-away].

export function pauseMotionWhenAway(doc: Document = document, win: Window = window): () => void {
  const set = (away: boolean) => doc.documentElement.toggleAttribute('data-away', away);
  const onVisibility = () => set(doc.visibilityState === 'hidden' || !doc.hasFocus());
  const onBlur = () => set(true);
  const onFocus = () => set(doc.visibilityState === 'hidden');
  doc.addEventListener('visibilitychange', onVisibility);
  win.addEventListener('blur', onBlur);
  win.addEventListener('focus', onFocus);
  onVisibility();
  return () => {
    doc.removeEventListener('visibilitychange', onVisibility);
    win.removeEventListener('blur', onBlur);
    win.removeEventListener('focus', onFocus);
    set(false);
  };
}
