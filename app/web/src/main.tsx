import { render } from 'preact';
import { StrictMode } from 'preact/compat';
import { loadMock, wantsMock } from './mock-hook';
import { pauseMotionWhenAway } from './shell/motion';
import { Shell } from './shell/Shell';
import './styles.css';

async function start(): Promise<void> {
  // The stylesheet leaves room above the top bar for the window buttons of that system.
  if (navigator.userAgent.includes('Mac')) document.documentElement.dataset.os = 'mac';
  pauseMotionWhenAway();
  if (wantsMock(location.search)) await loadMock();
  const root = document.getElementById('root');
  if (!root) throw new Error('no #root element');
  render(
    <StrictMode>
      <Shell />
    </StrictMode>,
    root,
  );
}

void start();
