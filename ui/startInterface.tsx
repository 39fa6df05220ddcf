import { createRoot } from 'react-dom/client';
import { App } from './App';
import { renderAntdThroughReactRoots } from './lib/antdRender';
import { isInHost } from './lib/host';
import { initOta } from './lib/ota/ready';
import { startSafeTopCalibration } from './lib/safeArea';
import { bootScreenShown, dropBootScreen } from './pages/bootScreen';
import './styles/global.css';

// Start-up order: confirm the bundle (without waiting), calibrate the top
// safe area, then build the interface.
initOta();
startSafeTopCalibration();
renderAntdThroughReactRoots();

// A stored session starts elsewhere than on the sign-in screen: its static
// copy, hidden, has no use (the sign-in screen takes it over otherwise).
if (!bootScreenShown()) dropBootScreen();

const root = document.getElementById('root');
if (root) createRoot(root).render(<App />);

// Inside the host, say once what the page was laid out at: the host zooms
// the page so that it is 405 CSS pixels wide whatever the window width.
if (isInHost()) {
  requestAnimationFrame(() => console.info(`[shell] viewport ${window.innerWidth}x${window.innerHeight}`));
}
