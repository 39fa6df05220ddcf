import { createRoot } from 'react-dom/client';
import { initOta } from './api/ota';
import { App } from './App';
import { renderAntdThroughReactRoots } from './lib/antdRender';
import { startSafeTopCalibration } from './lib/safeArea';
import './styles/global.css';

// Start-up order: confirm the bundle (without waiting), calibrate the top
// safe area, then build the interface.
initOta();
startSafeTopCalibration();
renderAntdThroughReactRoots();

const root = document.getElementById('root');
if (root) createRoot(root).render(<App />);
