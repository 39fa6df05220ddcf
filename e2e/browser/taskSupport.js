// Driving the task tab in Chromium: toasts, long-press and grip drags with
// the mouse, and the local database through the test hook.
import { sleep, waitFor } from './harness.js';

/** @typedef {import('playwright-core').Page} Page */

/** Waits for a toast with this text (or matching this pattern). */
export async function toast(page, text) {
  await page.locator('.adm-toast-main', { hasText: text }).first().waitFor({ timeout: 10_000 });
  // let it go so the next toast is not hidden behind it
  await page
    .locator('.adm-toast-main', { hasText: text })
    .first()
    .waitFor({ state: 'detached', timeout: 10_000 })
    .catch(() => {});
}

/** The interface's code (which sets the test hook up) loads after a start's first frame. */
function testDbReady(page) {
  return page.waitForFunction(() => typeof (/** @type {any} */ (window).__tesselTestDb) === 'function');
}

/** @returns {Promise<any[]>} */
export async function query(page, sql, params = []) {
  await testDbReady(page);
  return page.evaluate(
    async ([sql, params]) => (await /** @type {any} */ (window).__tesselTestDb()).getAll(sql, params),
    /** @type {const} */ ([sql, params]),
  );
}

export async function execute(page, sql, params = []) {
  await testDbReady(page);
  return page.evaluate(async ([sql, params]) => {
    await (await /** @type {any} */ (window).__tesselTestDb()).execute(sql, params);
  }, /** @type {const} */ ([sql, params]));
}

/** The centre of an element's box. */
export async function centre(locator) {
  const box = await locator.boundingBox();
  if (!box) throw new Error('element has no box');
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

/**
 * Presses at `from`, holds (long press when `holdMs`), moves to each point in
 * steps and releases at the last one.
 * @param {Page} page
 * @param {{x:number,y:number}} from
 * @param {{x:number,y:number}[]} path
 */
export async function drag(page, from, path, { holdMs = 0, steps = 8, pauseMs = 0 } = {}) {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down();
  if (holdMs) await sleep(holdMs);
  for (const point of path) {
    await page.mouse.move(point.x, point.y, { steps });
    if (pauseMs) await sleep(pauseMs);
  }
  await page.mouse.up();
}

/** Titles of the cards of each board column, by column name. */
export function boardColumns(page) {
  return page.$$eval('.board-column', (columns) =>
    Object.fromEntries(
      columns.map((column) => [
        column.querySelector('.board-column-name')?.textContent ?? '',
        [...column.querySelectorAll('.task-card-title')].map((t) => t.textContent),
      ]),
    ),
  );
}

/** Titles of the list's top-level rows, by group name. */
export function listGroups(page) {
  return page.$$eval('.task-group', (groups) =>
    Object.fromEntries(
      groups.map((group) => [
        group.querySelector('.task-group-name')?.textContent ?? '',
        [...group.querySelectorAll('.task-row-title')].map((t) => t.textContent),
      ]),
    ),
  );
}

/** Waits until the query's first row matches the expected fields. */
export async function waitForRow(page, what, sql, params, expected, timeout = 10_000) {
  return waitFor(
    what,
    async () => {
      const [row] = await query(page, sql, params);
      return row && Object.entries(expected).every(([k, v]) => row[k] === v) ? row : null;
    },
    timeout,
  );
}
