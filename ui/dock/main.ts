// Placeholder dock page script: the host may already call these functions.
// The ball itself comes with the dock page proper.

declare global {
  interface Window {
    __SCALE?: number;
    applyDock?: (edge: string, theme: string) => void;
    applyTheme?: (theme: string) => void;
  }
}

window.__SCALE = 1;
window.applyDock = () => {};
window.applyTheme = () => {};

export {};
