// Docking in the real host under Xvfb with a window manager, a compositor
// and a tray host: the main window dragged against the left edge becomes
// the ball; hovering restores it beside the ball, leaving collapses it
// again; the tray restores; quit while collapsed keeps the flush place.
// Dropping the ball near and away from the edges is tested on the simulated
// desktop (host/tests/dock_test.cpp).
import { test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Desktop, sleep, waitFor } from './lib/desktop.mjs';

const WIDTH = 1920;
let desktop;

before(async () => {
  desktop = await new Desktop().start({ width: WIDTH, height: 1080, compositor: true });
});
after(async () => {
  await desktop?.stop();
});
afterEach(async () => {
  await desktop.stopHosts();
});

const mainWindows = () => desktop.visibleWindows('Tessel');

async function ball() {
  const id = await waitFor('the ball', async () => {
    try {
      const { stdout } = await desktop.x('xdotool', ['search', '--onlyvisible', '--name', '^Tessel Dock$']);
      return stdout.split('\n').filter(Boolean)[0];
    } catch {
      return null;
    }
  });
  return desktop.geometry(id);
}

// Moves the pointer with the button held until X reports it there: a
// motion sent while the ball moves under the pointer is now and then lost.
async function dragPointerTo(x, y) {
  await waitFor(
    'the pointer at ' + x + ',' + y,
    async () => {
      await desktop.x('xdotool', ['mousemove', String(x), String(y)]);
      const { stdout } = await desktop.x('xdotool', ['getmouselocation', '--shell']);
      return stdout.includes(`X=${x}\n`) && stdout.includes(`Y=${y}\n`);
    },
    { timeout: 3000 },
  );
}

async function startHost() {
  const host = desktop.launchHost();
  const id = await waitFor('the main window', async () => (await mainWindows())[0], { timeout: 20_000 });
  // Let the page load before moving: the ball's page must be ready too.
  await sleep(2500);
  return { host, id };
}

// The ball at the left edge is dark under a light theme. Painted means its
// page has loaded and runs: only then does a press on it start a drag.
async function leftBallPainted(b) {
  let body;
  const painted = await waitFor(
    'the ball painted',
    async () => (body = await desktop.pixel(b.x + 6, b.y + 28)).every((c) => c < 60),
    { timeout: 8000 },
  ).catch(() => false);
  assert.ok(painted, `ball body ${body}`);
}

// Moves onto the ball and presses at once: resting on it restores the
// window 150 ms after the pointer entered. On a loaded machine the press can
// reach the host later than that, and the window comes back instead of a
// drag starting; then the pointer leaves, the window collapses again, and
// the press is tried once more.
async function pressBall(b) {
  for (let attempt = 1; attempt <= 3; attempt++) {
    await desktop.x('xdotool', ['mousemove', String(b.x + 10), String(b.y + 28), 'mousedown', '1']);
    await sleep(400);
    if ((await mainWindows()).length === 0) return;
    console.log(`a press on the ball restored the window instead (attempt ${attempt}); pressing again`);
    await desktop.x('xdotool', ['mouseup', '1', 'mousemove', '1200', '600']);
    await waitFor('the collapse after a lost press', async () => (await mainWindows()).length === 0, {
      timeout: 3000,
    });
    await sleep(500); // moves are ignored for 400 ms after a collapse
  }
  assert.fail('every press on the ball restored the window instead of starting a drag');
}

async function collapseLeft(id) {
  await desktop.x('xdotool', ['windowmove', '--sync', id, '400', '200']);
  // A peeking window left off the edges is undocked after 150–230 ms, and
  // moves are ignored for 400 ms after that.
  await sleep(900);
  await desktop.x('xdotool', ['windowmove', id, '3', '200']);
  await waitFor('the collapse', async () => (await mainWindows()).length === 0, { timeout: 5000 });
  return ball();
}

test('the main window against the left edge becomes the ball; hover restores it, leaving collapses it', async () => {
  const { id } = await startHost();
  const b = await collapseLeft(id);
  assert.equal(b.x, 0);
  assert.deepEqual([b.width, b.height], [28, 56]);
  // A light theme gives a dark ball.
  await leftBallPainted(b);
  if (process.env.TESSEL_E2E_SHOTS) await desktop.screenshot(`${process.env.TESSEL_E2E_SHOTS}/dock-left.png`);

  await desktop.x('xdotool', ['mousemove', String(b.x + 8), String(b.y + 28)]);
  const restored = await waitFor('the restore', async () => (await mainWindows())[0], { timeout: 3000 });
  const g = await desktop.geometry(restored);
  assert.ok(g.x <= 8, `restored beside the edge, x = ${g.x}`);

  // The pointer goes over the window, then away: it collapses again.
  await desktop.x('xdotool', ['mousemove', String(g.x + 100), String(g.y + 200)]);
  await sleep(600);
  assert.equal((await mainWindows()).length, 1);
  await desktop.x('xdotool', ['mousemove', '1200', '600']);
  await waitFor('the collapse after leaving', async () => (await mainWindows()).length === 0, {
    timeout: 3000,
  });
});

test('a ball first shown at the right edge takes the shape of that edge', async () => {
  // The ball's page may still be loading when the first collapse sends it
  // its edge and theme; the shape must follow all the same.
  desktop.launchHost();
  const id = await waitFor('the main window', async () => (await mainWindows())[0], { timeout: 20_000 });
  const { width } = await desktop.geometry(id);
  await desktop.x('xdotool', ['windowmove', '--sync', id, '400', '200']);
  await sleep(900);
  await desktop.x('xdotool', ['windowmove', id, String(WIDTH - width - 3), '200']);
  await waitFor('the collapse', async () => (await mainWindows()).length === 0, { timeout: 5000 });
  const b = await ball();
  assert.equal(b.x + b.width, WIDTH);
  await desktop.x('xdotool', ['mousemove', '900', '900']);
  await assertRightEdgeShape(b, 'dock-right.png');
});

// Flat against the right edge, round towards the screen: the outer corner
// is filled, the inner one shows the (grey) desktop behind. The page may
// still be loading on a busy machine: wait for it to paint.
async function assertRightEdgeShape(b, shot) {
  let outer;
  let inner;
  const shaped = await waitFor(
    'the ball painted',
    async () => {
      outer = await desktop.pixel(b.x + b.width - 2, b.y + 1);
      inner = await desktop.pixel(b.x + 1, b.y + 1);
      return outer.every((c) => c < 60) && inner.every((c) => c > 90);
    },
    { timeout: 8000 },
  ).catch(() => false);
  if (process.env.TESSEL_E2E_SHOTS) await desktop.screenshot(`${process.env.TESSEL_E2E_SHOTS}/${shot}`);
  assert.ok(shaped, `outer corner ${outer}, inner corner ${inner}`);
}

test('a ball dragged from the left edge to the right one takes the new shape, none of the old', async () => {
  const { id } = await startHost();
  const b = await collapseLeft(id);
  await leftBallPainted(b);
  await pressBall(b);
  for (let step = 1; step <= 19; step++) {
    await dragPointerTo(b.x + 10 + step * 96, b.y + 28);
    await sleep(30);
  }
  // The host may see the pointer a motion or more late: nudge it at the
  // edge until the ball has arrived there, then let go.
  let nudge = 0;
  await waitFor(
    'the dragged ball at the right edge',
    async () => {
      await dragPointerTo(WIDTH - 1 - (nudge++ % 2), b.y + 28);
      await sleep(100);
      const g = await ball();
      return g.x + g.width >= WIDTH - 4;
    },
    { timeout: 5000 },
  );
  await desktop.x('xdotool', ['mouseup', '1', 'mousemove', '900', '900']);
  const dropped = await waitFor('the ball at the right edge', async () => {
    const g = await ball();
    return g.x + g.width === WIDTH && g;
  });
  await assertRightEdgeShape(dropped, 'dock-dragged-right.png');
});

test('the ball follows the pointer while dragged and, dropped away from the edges, gives back the window there', async () => {
  const { id } = await startHost();
  const b = await collapseLeft(id);
  await leftBallPainted(b);
  await pressBall(b);
  for (let step = 1; step <= 12; step++) {
    await dragPointerTo(b.x + 10 + step * 40, b.y + 28 + step * 20);
    await sleep(30);
  }
  // Under the pointer (X sometimes reports the pointer one step late to the
  // host; the page's own deltas put it hundreds of pixels off).
  /** @type {Awaited<ReturnType<typeof ball>> | undefined} */
  let dragged;
  const followed = await waitFor(
    'the ball under the pointer',
    async () => {
      dragged = await ball();
      return Math.abs(dragged.x - (b.x + 480)) <= 40 && Math.abs(dragged.y - (b.y + 240)) <= 20;
    },
    { timeout: 3000 },
  ).catch(() => false);
  assert.ok(
    followed && dragged,
    `the ball keeps its place under the pointer: ${JSON.stringify(dragged)}; ` +
      `main windows shown: ${(await mainWindows()).length}`,
  );
  await desktop.x('xdotool', ['mouseup', '1']);
  const restored = await waitFor('the undock', async () => (await mainWindows())[0], { timeout: 3000 });
  await sleep(500);
  const g = await desktop.geometry(restored);
  const dropX = dragged.x + 14;
  const dropY = dragged.y + 28;
  assert.ok(Math.abs(g.x + g.width / 2 - dropX) <= 2, `centred on the drop point: ${JSON.stringify(g)}`);
  assert.ok(Math.abs(g.y + g.height / 2 - dropY) <= 40, `centred on the drop point: ${JSON.stringify(g)}`);
});

test('under a dark desktop theme the ball is light', async () => {
  // GTK reads this file at start.
  const gtkConfig = join(desktop.env.XDG_CONFIG_HOME, 'gtk-3.0');
  mkdirSync(gtkConfig, { recursive: true });
  writeFileSync(join(gtkConfig, 'settings.ini'), '[Settings]\ngtk-application-prefer-dark-theme=1\n');
  try {
    const { id } = await startHost();
    const b = await collapseLeft(id);
    await desktop.x('xdotool', ['mousemove', '1200', '900']);
    let body;
    const light = await waitFor(
      'the light ball',
      async () => (body = await desktop.pixel(b.x + 6, b.y + 28)).every((c) => c > 200),
      { timeout: 8000 },
    ).catch(() => false);
    if (process.env.TESSEL_E2E_SHOTS)
      await desktop.screenshot(`${process.env.TESSEL_E2E_SHOTS}/dock-left-dark.png`);
    assert.ok(light, `ball body ${body}`);
  } finally {
    rmSync(gtkConfig, { recursive: true, force: true });
  }
});

test('the tray restores a collapsed window, and quit while collapsed keeps the flush place', async () => {
  const { host, id } = await startHost();
  await collapseLeft(id);
  await desktop.x('xdotool', ['mousemove', '1200', '900']);

  await desktop.pointAtTrayIcon();
  await desktop.x('xdotool', ['click', '1']);
  const restored = await waitFor('the tray restore', async () => (await mainWindows())[0], { timeout: 3000 });
  assert.ok((await desktop.geometry(restored)).x <= 8);

  // Collapse again (off the edge first, once the 400 ms after a restore in
  // which moves are ignored have passed), then quit from the tray menu.
  await sleep(600);
  await collapseLeft(restored);
  assert.equal(await desktop.quitFromTray(host), 0, `quit ends with 0; host said:\n${host.output}`);
  const settings = JSON.parse(readFileSync(join(desktop.settingsDir, 'shell-config.json'), 'utf8'));
  assert.equal(settings.dock.edge, 'left');
  assert.equal(settings.window.x, 0, 'the window is saved flush at the left edge');
});
