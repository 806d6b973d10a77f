import logoUrl from '../assets/logo.png';

/** All the window shows until the first snapshot arrives. */
export function Startup() {
  return (
    <div class="startup">
      <img class="startup__logo" src={logoUrl} width={84} height={84} alt="" />
      <p class="startup__text">Connecting to Quorvex Switch...</p>
    </div>
  );
}
