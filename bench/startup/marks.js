// The moments the start-up benchmark times, said on the console with the
// wall clock of the frame that shows them: the landing screen with the day's
// habits, and the first frame after the page was shown again. Run at the
// start of the app's document (the host through marks.c, Chromium through the
// benchmark's static server).
(() => {
  if (window.__tesselBenchMarks) return;
  window.__tesselBenchMarks = true;
  const say = (what) => requestAnimationFrame(() => console.info(`[bench] ${what} ${Date.now()}`));
  const landed = () => document.querySelector('.habit-card') !== null;
  const observer = new MutationObserver(() => {
    if (!landed()) return;
    observer.disconnect();
    say('landing');
  });
  observer.observe(document, { childList: true, subtree: true });
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') say('shown');
  });
})();
