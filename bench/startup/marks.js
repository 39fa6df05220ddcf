// The moments the start-up benchmark times, said on the console with the
// wall clock of the frame that shows them: the first frame showing the
// screen's content (the word "Tessel", which the sign-in screen, the floor's
// page and React's page all show), the landing screen with the day's habits,
// and the first frame after the page was shown again. Run at the start of
// the document (the host through marks.c, the other programs through the
// benchmark's static server), so every program is timed alike.
(() => {
  if (window.__tesselBenchMarks) return;
  window.__tesselBenchMarks = true;
  const say = (what) => console.info(`[bench] ${what} ${Date.now()}`);
  // When the document's navigation began: launch → navigation is the
  // program's own start, navigation → landing the page's work.
  console.info(`[bench] navigation ${Math.round(performance.timeOrigin)}`);
  const pending = new Map([
    // innerText leaves out what is not rendered (display: none).
    ['screen', () => document.body !== null && document.body.innerText.includes('Tessel')],
    // The day's habits as first painted: the landing's early copy, when one is painted.
    [
      'landing',
      () => document.querySelector('#root .habit-card, #landing-snapshot:not([hidden]) .habit-card') !== null,
    ],
    // The same shown by the running interface with the reads' answers.
    ['live', () => document.querySelector('#root .habit-card') !== null],
  ]);
  let queued = false;
  const check = () => {
    queued = false;
    for (const [what, shown] of pending) {
      if (!shown()) continue;
      pending.delete(what);
      say(what);
    }
    if (pending.size === 0) observer.disconnect();
  };
  // Checked in the frame itself: what is in the DOM then is what it paints.
  const queue = () => {
    if (queued) return;
    queued = true;
    requestAnimationFrame(check);
  };
  const observer = new MutationObserver(queue);
  observer.observe(document, { childList: true, subtree: true, attributes: true, characterData: true });
  queue();
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'visible') requestAnimationFrame(() => say('shown'));
  });
})();
