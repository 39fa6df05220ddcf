// Prepares the landing screen as it was last shown (ui/lib/landingSnapshot.ts
// keeps the copy) right after #root is parsed, before the interface's script
// has run, so that a signed-in start shows the user's day at once. It stays
// hidden until the backend has confirmed the stored session (ui/main.tsx): a
// session ended elsewhere shows nothing of the user's. Only the signed-in
// user's copy of today, made by this same bundle, on a path that opens the
// landing. The interface removes the copy as soon as its own screen has its
// data; it goes by itself after a while in any case.
(function () {
  var KEY = 'tessel_landing_snapshot';
  var LANDING_PATHS = ['/', '/index.html', '/checkin'];
  var GIVE_UP_MS = 5000;
  var SHANGHAI_OFFSET_MS = 8 * 60 * 60 * 1000;
  // The copy is markup only: nothing in it may load or run.
  var UNSAFE_ELEMENTS = 'script, iframe, frame, object, embed, base, meta, link';

  var snapshot;
  var uid;
  try {
    var storage = window.localStorage;
    if (!storage.getItem('tessel_token')) return;
    uid = storage.getItem('tessel_uid');
    snapshot = JSON.parse(storage.getItem(KEY) || 'null');
  } catch (e) {
    return; // unreadable storage or a damaged copy: the interface starts as usual
  }
  var root = document.getElementById('root');
  var entry = document.querySelector('script[type="module"][src]');
  // The app's calendar day (ui/lib/calendar/shanghaiDay.ts).
  var today = new Date(Date.now() + SHANGHAI_OFFSET_MS).toISOString().slice(0, 10);
  if (
    !root ||
    !snapshot ||
    typeof snapshot.html !== 'string' ||
    !uid ||
    snapshot.uid !== uid ||
    snapshot.day !== today ||
    !entry ||
    snapshot.entry !== entry.src ||
    LANDING_PATHS.indexOf(window.location.pathname) < 0
  )
    return;

  var template = document.createElement('template');
  template.innerHTML = snapshot.html;
  var content = template.content;
  var unsafe = content.querySelectorAll(UNSAFE_ELEMENTS);
  for (var i = 0; i < unsafe.length; i++) unsafe[i].remove();
  var all = content.querySelectorAll('*');
  for (var j = 0; j < all.length; j++) {
    var attributes = all[j].attributes;
    for (var k = attributes.length - 1; k >= 0; k--) {
      var name = attributes[k].name.toLowerCase();
      var value = attributes[k].value.replace(/\s+/g, '').toLowerCase();
      if (name.indexOf('on') === 0 || value.indexOf('javascript:') === 0) all[j].removeAttribute(name);
    }
  }

  var layer = document.createElement('div');
  layer.id = 'landing-snapshot';
  layer.setAttribute('aria-hidden', 'true');
  layer.hidden = true;
  layer.appendChild(content);
  root.parentNode.insertBefore(layer, root);
  window.setTimeout(function () {
    layer.remove();
  }, GIVE_UP_MS);
})();
