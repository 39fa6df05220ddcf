import { createRoot } from 'react-dom/client';
import { App } from './App';
import { renderAntdThroughReactRoots } from './lib/antdRender';
import { initOta } from './lib/ota/ready';
import { startSafeTopCalibration } from './lib/safeArea';
import { bootScreenShown, dropBootScreen } from './pages/bootScreen';
import './styles/global.css';

// Start-up order: confirm the bundle (without waiting; a start on the static
// sign-in screen has done so already), calibrate the top safe area, then build
// the interface.
initOta();
startSafeTopCalibration();
renderAntdThroughReactRoots();

// A stored session starts elsewhere than on the sign-in screen: its static
// copy, hidden, has no use (the sign-in screen takes it over otherwise).
if (!bootScreenShown()) dropBootScreen();

const root = document.getElementById('root');
if (root) createRoot(root).render(<App />);
