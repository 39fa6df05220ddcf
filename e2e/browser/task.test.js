// The task tab in Chromium against the stand-in backend with sync: projects,
// quick add, card and row drags, the detail, copies, an injected failure,
// and an offline session that reaches a second device once synced.
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, it } from 'node:test';
import { VIEWPORT, launchBrowser, screenshot, signInWithDefaults, sleep, waitFor } from './harness.js';
import { apiSignIn, startSyncBackend } from './syncSupport.js';
import { boardColumns, centre, drag, execute, listGroups, query, toast, waitForRow } from './taskSupport.js';

const SYNC_WAIT_MS = 30_000;
const PROJECT = '协作项目';

/** @type {Awaited<ReturnType<typeof startSyncBackend>>} */
let backend;
/** @type {import('playwright-core').Browser} */
let browser;
/** @type {import('playwright-core').BrowserContext} */
let context;
/** @type {import('playwright-core').Page} */
let page;
const errors = [];
let projectId = '';

async function openDevice() {
  const ctx = await browser.newContext({ viewport: VIEWPORT, locale: 'zh-CN' });
  await ctx.addInitScript(() => {
    /** @type {any} */ (window).__tesselTestHooks = true;
  });
  const p = await ctx.newPage();
  p.on('pageerror', (error) => errors.push(String(error)));
  await signInWithDefaults(p, backend.origin);
  return { ctx, p };
}

const row = (title) =>
  page.locator('.task-row', { has: page.locator('.task-row-title', { hasText: title }) });
const card = (title) =>
  page.locator('.task-card', { has: page.locator('.task-card-title', { hasText: title }) });
const column = (name) =>
  page.locator('.board-column', { has: page.locator('.board-column-name', { hasText: name }) });
const taskId = async (title) => (await query(page, 'SELECT id FROM Task WHERE title = ?', [title]))[0]?.id;

/** Types one line into the quick-add box; a created task closes the box. */
async function quickAdd(text, { creates = true } = {}) {
  const box = page.locator('.quick-add-input');
  if ((await box.count()) === 0) await page.getByRole('button', { name: '+ 新增' }).click();
  await box.fill(text);
  await box.press('Enter');
  if (creates) await box.waitFor({ state: 'detached' });
}

async function showMode(label) {
  await page.getByRole('tab', { name: label }).click();
}

async function openDetail(title) {
  await row(title).locator('.task-row-title').click();
  await page.locator('.task-detail .detail-title', { hasText: title }).waitFor();
}

before(async () => {
  backend = await startSyncBackend({ ui: true });
  browser = await launchBrowser();
  ({ ctx: context, p: page } = await openDevice());
});

after(async () => {
  await browser?.close();
  await backend?.stop();
});

describe('task tab', () => {
  afterEach(async (t) => {
    // what the screen showed when a step failed
    if ('passed' in t && t.passed === false)
      await screenshot(page, `task-failed-${t.name.slice(0, 24)}`).catch(() => {});
  });

  it('opens on the personal project, and a project made in the full list becomes current', async () => {
    await page.getByText('任务', { exact: true }).last().click();
    await page.waitForURL(/\/task$/);
    await page.locator('.recent-card.current').waitFor({ timeout: SYNC_WAIT_MS });
    await page.getByText('这个项目还没有任务').waitFor();

    await page.getByText('更多项目').click();
    await page.waitForURL(/\/task\/list$/);
    await page.getByText('长按项目可拖动排序（本机记忆，与首屏最近项目一致）').waitFor();
    await page.getByRole('button', { name: '+ 新建' }).click();
    await page.getByRole('button', { name: '创建' }).click();
    await toast(page, '请输入项目名称');
    await page.getByPlaceholder('项目名称').fill(PROJECT);
    await page.getByRole('button', { name: '创建' }).click();
    await toast(page, '已创建');
    await page.waitForURL(/\/task$/);
    await page.locator('.recent-card.current', { hasText: PROJECT }).waitFor();
    await page.locator('.project-bar-name', { hasText: PROJECT }).waitFor();
    projectId = (await query(page, 'SELECT id FROM Project WHERE name = ?', [PROJECT]))[0].id;
    const prefs = JSON.parse(await page.evaluate(() => localStorage.getItem('tessel_task_prefs') ?? '{}'));
    assert.equal(prefs.lastProjectId, projectId);
    assert.equal(prefs.recentIds[0], projectId);
  });

  it('creates tasks by quick add, with time words and long lines cut into title and description', async () => {
    await quickAdd('明天 交周报');
    await row('交周报').waitFor();
    const tomorrow = await page.evaluate(() => {
      const d = new Date();
      d.setDate(d.getDate() + 1);
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    });
    const [created] = await query(page, 'SELECT markDate, parentId FROM Task WHERE title = ?', ['交周报']);
    assert.deepEqual(created, { markDate: `${tomorrow}T00:00:00.000Z`, parentId: null });
    assert.equal(
      await row('交周报').locator('.task-tag-date').textContent(),
      `${tomorrow.slice(5, 7)}/${tomorrow.slice(8)}`,
    );

    await quickAdd('明天', { creates: false });
    await sleep(300);
    assert.ok(await page.locator('.quick-add-input').isVisible(), 'the box stays open');
    assert.equal((await query(page, 'SELECT COUNT(*) AS n FROM Task'))[0].n, 1);

    const long = '这是一条很长的任务标题需要被截断 因为它超过了三十个字符的限制所以剩下的进入描述';
    for (const title of ['任务二', '任务三', long]) await quickAdd(title);
    await row('任务三').waitFor();
    await row('这是一条很长的任务标题需要被截断').waitFor();
    const [cut] = await query(page, "SELECT title, description FROM Task WHERE title LIKE '这是一条%'");
    assert.deepEqual(cut, { title: '这是一条很长的任务标题需要被截断', description: long });
    assert.equal(await page.locator('.quick-add-input').count(), 0, 'a created task closes the box');
    assert.deepEqual(await listGroups(page), {
      Plan: ['交周报', '任务二', '任务三', '这是一条很长的任务标题需要被截断'],
    });
  });

  it('moves a card to another column by long press, with the status toast', async () => {
    await showMode('看板');
    await card('交周报').waitFor();
    const from = await centre(card('交周报'));
    const to = await centre(column('Doing').locator('.board-column-head'));
    await drag(page, from, [{ x: to.x, y: to.y + 60 }], { holdMs: 480 });
    await toast(page, '已移入 Doing，状态改为「执行中」');
    assert.deepEqual((await boardColumns(page)).Doing, ['交周报']);
    await waitForRow(page, 'the move', 'SELECT status, columnId FROM Task WHERE title = ?', ['交周报'], {
      status: 'doing',
    });

    // A press that moves before the long press fires is a scroll: nothing moves.
    const again = await centre(card('任务二'));
    await drag(page, again, [{ x: to.x, y: to.y + 60 }], { holdMs: 100 });
    await sleep(300);
    assert.deepEqual((await boardColumns(page)).Plan, [
      '任务二',
      '任务三',
      '这是一条很长的任务标题需要被截断',
    ]);
  });

  it('scrolls the board at its right edge during a drag and drops into the column that came into view', async () => {
    const board = page.locator('.board');
    const box = await board.boundingBox();
    assert.ok(box);
    assert.equal(await board.evaluate((el) => el.scrollLeft), 0);
    const from = await centre(card('任务三'));
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await sleep(480);
    await page.mouse.move(box.x + box.width - 12, from.y, { steps: 8 });
    await waitFor(
      'the board to scroll',
      async () => (await board.evaluate((el) => el.scrollLeft)) > 300,
      5000,
    );
    const done = await centre(column('Done').locator('.board-column-head'));
    await page.mouse.move(done.x, done.y + 60, { steps: 4 });
    await page.mouse.up();
    await toast(page, '已移入 Done，状态改为「完成」');
    assert.deepEqual((await boardColumns(page)).Done, ['任务三']);
    await screenshot(page, 'task-board');
  });

  it('reorders rows within a group and moves a row into another group by its grip', async () => {
    await showMode('列表');
    await page.locator('.subtask-toggle, .task-row').first().waitFor();
    for (const title of ['任务四', '任务五']) await quickAdd(title);
    await row('任务五').waitFor();
    assert.deepEqual((await listGroups(page)).Plan, [
      '任务二',
      '这是一条很长的任务标题需要被截断',
      '任务四',
      '任务五',
    ]);

    // 任务五 onto the upper half of 任务二: before it.
    const grip = await centre(row('任务五').locator('.task-row-grip'));
    const target = await row('任务二').boundingBox();
    assert.ok(target);
    await drag(page, grip, [{ x: grip.x + 40, y: target.y + 6 }]);
    await waitFor('the new order', async () => (await listGroups(page)).Plan[0] === '任务五');
    assert.deepEqual((await listGroups(page)).Plan, [
      '任务五',
      '任务二',
      '这是一条很长的任务标题需要被截断',
      '任务四',
    ]);
    const stored = await query(
      page,
      "SELECT title FROM Task WHERE columnId = (SELECT columnId FROM Task WHERE title = '任务二') ORDER BY sortOrder",
    );
    assert.deepEqual(
      stored.map((r) => r.title),
      ['任务五', '任务二', '这是一条很长的任务标题需要被截断', '任务四'],
    );

    // 任务四 onto a row of the group Done: it changes column, no reorder.
    const grip4 = await centre(row('任务四').locator('.task-row-grip'));
    const doneRow = await centre(row('任务三'));
    await drag(page, grip4, [{ x: grip4.x + 40, y: doneRow.y }]);
    await toast(page, '已移入 Done，状态改为「完成」');
    // Its place in the new column follows the stored order.
    assert.deepEqual((await listGroups(page)).Done, ['任务四', '任务三']);
  });

  it('adds sub-tasks in the detail and collapses them in the list', async () => {
    await openDetail('任务二');
    const field = page.getByPlaceholder('添加子任务，回车确认');
    for (const text of ['今天 子一', '子二', '子三']) {
      await field.fill(text);
      await field.press('Enter');
      await page.locator('.detail-sub-title', { hasText: text.replace('今天 ', '') }).waitFor();
    }
    const [sub] = await query(page, "SELECT markDate, parentId FROM Task WHERE title = '子一'");
    assert.equal(sub.parentId, await taskId('任务二'));
    assert.ok(sub.markDate, 'the time word gave a time mark');
    await page.locator('.detail-sub-row', { hasText: '子二' }).click();
    await waitForRow(page, 'the sub-task done', "SELECT status FROM Task WHERE title = '子二'", [], {
      status: 'done',
    });
    await page.goBack(); // the back key closes the sheet, not the tab
    await page.locator('.task-detail').waitFor({ state: 'hidden' });
    assert.match(page.url(), /\/task$/);

    await page.getByText('收起 3 个子任务 ⌃').click();
    await page.getByText('展开 3 个子任务 ⌄').waitFor();
    assert.equal(await page.locator('.subtask-row').count(), 0);
    await page.getByText('展开 3 个子任务 ⌄').click();
    assert.equal(await page.locator('.subtask-row').count(), 3);
  });

  it('changes every field in the detail and saves', async () => {
    await openDetail('任务五');
    await page.locator('.task-detail').getByRole('textbox').first().fill('   ');
    await page.getByRole('button', { name: '保存' }).click();
    await toast(page, '标题不能为空');
    await page.locator('.task-detail').getByRole('textbox').first().fill('任务五改');
    await page.locator('.task-detail textarea').fill('说明文字');
    await page.getByRole('radio', { name: '执行中' }).click();
    await page.locator('.kind-chip', { hasText: 'Bug' }).click();
    await page.locator('.detail-row', { hasText: '负责人' }).click();
    // A quick-added task belongs to its creator: tapping the chosen member clears the choice.
    await page.locator('.picker-sheet .picker-row').first().click();
    await page.locator('.picker-sheet').getByRole('button', { name: '确定' }).first().click();
    await page.locator('.detail-row', { hasText: '未指派' }).waitFor();
    await page.locator('.detail-row', { hasText: '任务成员' }).click();
    const membersSheet = page.locator('.picker-sheet').last();
    await membersSheet.locator('.picker-row').first().click();
    await membersSheet.getByRole('button', { name: '确定' }).click();
    await page.locator('.detail-link', { hasText: '选择 ›' }).click();
    await page.locator('.adm-picker-header-button', { hasText: '确定' }).click();
    await page.locator('.adm-picker').waitFor({ state: 'hidden' });
    await screenshot(page, 'task-detail');
    await page.getByRole('button', { name: '保存' }).click();
    await toast(page, '已保存');
    const [saved] = await query(
      page,
      "SELECT t.title, t.description, t.status, t.kind, t.assigneeId, t.markDate, (SELECT COUNT(*) FROM TaskMember m WHERE m.taskId = t.id) AS members FROM Task t WHERE t.title = '任务五改'",
    );
    assert.equal(saved.description, '说明文字');
    assert.equal(saved.status, 'doing');
    assert.equal(saved.kind, 'Bug');
    assert.equal(saved.assigneeId, null);
    assert.ok(saved.markDate);
    assert.equal(saved.members, 1);
    // A status bound to a column moves the task there.
    await waitFor('the row in Doing', async () => (await listGroups(page)).Doing?.includes('任务五改'));
  });

  it('makes a task a sub-task and back; refusals show the data layer’s message', async () => {
    await openDetail('任务二');
    await page.getByText('转为子任务 ›').click();
    const parents = page.locator('.parent-sheet .picker-name');
    assert.ok(!(await parents.allTextContents()).includes('任务二'), 'never the task itself');
    await page.locator('.parent-sheet .picker-row', { hasText: '任务三' }).click();
    await toast(page, '该任务已有子任务，不能成为子任务');
    await sleep(300); // the picker's own history entry goes first
    await page.goBack();
    await page.locator('.task-detail').waitFor({ state: 'hidden' });

    await openDetail('任务三');
    await page.getByText('转为子任务 ›').click();
    const offered = await page.locator('.parent-sheet .picker-name').allTextContents();
    assert.ok(!offered.includes('任务二'), 'a task with sub-tasks is no parent');
    await page.locator('.parent-sheet .picker-row', { hasText: '交周报' }).click();
    await toast(page, '已转为子任务');
    await page.locator('.subtask-row', { hasText: '任务三' }).click();
    await page.getByText('子任务 · 可转为顶层任务').waitFor();
    await page.getByText('转为顶层', { exact: true }).click();
    await toast(page, '已转为顶层任务');
    await row('任务三').waitFor();
  });

  it('copies a task into another project and names the people it could not keep', async () => {
    const other = { name: '乙同事', email: 'yi@example.com' };
    backend.addAccount(other.name, other.email);
    const { userId } = await apiSignIn(backend.origin, other.email);
    await execute(
      page,
      'INSERT INTO ProjectMember (id, uuid, projectId, userId, permission, createdAt) VALUES (?, ?, ?, ?, ?, ?)',
      ['pm-yi', 'pm-yi', projectId, userId, 'member', new Date().toISOString()],
    );
    await execute(page, 'UPDATE Task SET assigneeId = ? WHERE title = ?', [userId, '任务二']);
    await row('任务二').locator('.task-row-more').click();
    await page.getByText('拷贝到其他项目').click();
    const sheet = page.locator('.copy-sheet');
    const personal = (await query(page, 'SELECT name FROM Project WHERE isPersonal = 1'))[0].name;
    await sheet.locator('.picker-row').first().waitFor();
    assert.deepEqual(
      await sheet.locator('.picker-name').allTextContents(),
      [personal],
      'never its own project',
    );
    await sheet.locator('.picker-row').first().click();
    // The name is the id until the new member's user row has synced down.
    await toast(
      page,
      new RegExp(`^已拷贝到「${personal}」；(${other.name}|${userId}) 不是该项目成员，已不保留$`),
    );
    const copies = await query(
      page,
      "SELECT assigneeId, projectId FROM Task WHERE title = '任务二' ORDER BY createdAt",
    );
    assert.equal(copies.length, 2);
    assert.equal(copies[1].assigneeId, null);
  });

  it('rolls the view back exactly when the database refuses a move or a reorder', async () => {
    const before = await listGroups(page);
    await execute(
      page,
      "CREATE TRIGGER refuse_task_update BEFORE UPDATE ON ps_data__Task BEGIN SELECT RAISE(ABORT, '注入的写入失败'); END",
    );
    try {
      const grip = await centre(row('任务五改').locator('.task-row-grip'));
      const planRow = await centre(row('任务二'));
      await drag(page, grip, [{ x: grip.x + 40, y: planRow.y }]);
      await page.locator('.adm-toast-main', { hasText: '注入的写入失败' }).waitFor();
      assert.deepEqual(await listGroups(page), before);

      const gripTop = await centre(row('这是一条很长的任务标题需要被截断').locator('.task-row-grip'));
      const first = await row('任务二').boundingBox();
      assert.ok(first);
      await drag(page, gripTop, [{ x: gripTop.x + 40, y: first.y + 4 }]);
      await page.locator('.adm-toast-main', { hasText: '注入的写入失败' }).last().waitFor();
      await sleep(200);
      assert.deepEqual(await listGroups(page), before);
    } finally {
      await execute(page, 'DROP TRIGGER refuse_task_update');
    }
  });

  it('works offline, shows the waiting changes, and a second device sees them after the sync', async () => {
    await page.locator('.sync-status-line', { hasText: '已同步' }).waitFor({ timeout: SYNC_WAIT_MS });
    await screenshot(page, 'task-list');
    await context.setOffline(true);
    await quickAdd('离线任务');
    await row('离线任务').waitFor();
    await row('离线任务').locator('.task-row-check').click();
    await page.locator('.sync-status-line', { hasText: '项待同步' }).waitFor({ timeout: 5000 });
    await context.setOffline(false);
    await page.locator('.sync-status-line', { hasText: '已同步' }).waitFor({ timeout: SYNC_WAIT_MS });

    const second = await openDevice();
    try {
      const p = second.p;
      await p.goto(`${backend.origin}/task/${projectId}`);
      await p.locator('.project-bar-name', { hasText: PROJECT }).waitFor({ timeout: SYNC_WAIT_MS });
      await p.locator('.task-row.done', { hasText: '离线任务' }).waitFor({ timeout: SYNC_WAIT_MS });
      assert.match(p.url(), new RegExp(`/task/${projectId}$`));
    } finally {
      await second.ctx.close();
    }
    await page.goto(`${backend.origin}/task/list`);
    await page.locator('.project-row').first().waitFor();
    await screenshot(page, 'task-projects');
    assert.deepEqual(errors, []);
  });
});
