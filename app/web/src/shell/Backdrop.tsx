/** Glows, a faint grid and three slowly drifting orbs behind the frame. */
export function Backdrop() {
  return (
    <div class="backdrop" aria-hidden="true">
      <div class="backdrop__grid" />
      <div class="orb orb--cyan" />
      <div class="orb orb--indigo" />
      <div class="orb orb--brass" />
    </div>
  );
}
