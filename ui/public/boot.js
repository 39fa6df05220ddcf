// Runs before the first paint, ahead of the interface's own script: the
// static sign-in screen in index.html shows only on a start without a stored
// session (with one, the interface restores it instead), and a submit made
// before the interface takes that screen over is kept for it rather than
// sent as a page load. The key is the session token's (ui/api/sessionValues.ts).
(function () {
  var token = null;
  try {
    token = window.localStorage.getItem('tessel_token');
  } catch (e) {
    // unreadable storage holds no session: the interface shows sign-in too
  }
  if (!token) document.documentElement.classList.add('boot-signed-out');
  // Before the first layout: the font stack for Linux (ui/styles/global.css).
  if (/Linux/.test(navigator.platform || '')) document.documentElement.classList.add('fontconfig-fonts');
  // A press on the screen until its release: the interface takes the screen
  // over only after it, so that the click lands (ui/pages/bootScreen.ts).
  var pressed = function (down) {
    return function () {
      window.__tesselBootPressed = down;
    };
  };
  document.addEventListener('pointerdown', pressed(true), true);
  document.addEventListener('pointerup', pressed(false), true);
  document.addEventListener('pointercancel', pressed(false), true);
  document.addEventListener(
    'submit',
    function (event) {
      var form = event.target;
      if (!form || !form.closest || !form.closest('#boot')) return;
      event.preventDefault();
      window.__tesselBootSubmitted = true;
    },
    true,
  );
})();
