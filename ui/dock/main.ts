// The dock page: the ball that stands for the main window while it is
// parked at a screen edge. The host calls applyDock and applyTheme.
import { invoke } from '../lib/host';
import './dock.css';
import { applyDock, applyPendingState, applyTheme, attachBall, type DockState } from './dockPage';

declare global {
  interface Window {
    __SCALE?: number;
    __dockState?: DockState;
    applyDock?: (edge: string, theme: string) => void;
    applyTheme?: (theme: string) => void;
  }
}

// The host may have run its scripts before this module did.
window.__SCALE ??= 1;
applyPendingState(document.body, window.__dockState);
window.applyDock = (edge, theme) => applyDock(document.body, edge, theme);
window.applyTheme = (theme) => applyTheme(document.body, theme);

const ball = document.querySelector<HTMLElement>('.ball');
if (ball) attachBall(ball, window, (command, args) => invoke(command, args ?? {}));
