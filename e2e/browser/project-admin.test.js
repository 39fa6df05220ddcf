// Project administration and archived tasks in Chromium against the stand-in
// backend: the three management pages, the archive page with its filters and
// paging, the backend's automatic archiving, and two users sharing a project.
import assert from 'node:assert/strict';
import { after, afterEach, before, describe, it } from 'node:test';
import {
  VIEWPORT,
  devSettings,
  launchBrowser,
  screenshot,
  signInAs,
  signInWithDefaults,
  sleep,
  waitFor,
} from './harness.js';
import { apiCall, apiSignIn, startSyncBackend } from './syncSupport.js';
import { centre, drag, execute, query, toast, waitForRow } from './taskSupport.js';

const SYNC_WAIT_MS = 30_000;
const SHARED = '协作项目';
const SECOND = { name: '乙同事', email: 'yi@example.com' };

/** @type {Awaited<ReturnType<typeof startSyncBackend>>} */
let backend;
/** @type {import('playwright-core').Browser} */
let browser;
/** @type {import('playwright-core').Page} */
let page;
const errors = [];
let sharedId = '';
let personalId = '';

async function openDevice(email) {
  const context = await browser.newContext({ viewport: VIEWPORT, locale: 'zh-CN' });
  await context.addInitScript(() => {
    /** @type {any} */ (window).__tesselTestHooks = true;
  });
  const p = await context.newPage();
  p.on('pageerror', (error) => errors.push(String(error)));
  if (email) {
    await p.goto(`${backend.origin}/login`);
    await signInAs(p, backend.origin, email, devSettings().TESSEL_DEFAULT_PASSWORD);
  } else {
    await signInWithDefaults(p, backend.origin);
  }
  await p.getByText('任务', { exact: true }).last().click();
  await p.locator('.recent-card.current').waitFor({ timeout: SYNC_WAIT_MS });
  return { context, page: p };
}

/** Makes the project with this name current on the strip. */
async function openProject(p, name) {
  await p.locator('.recent-card', { hasText: name }).first().click();
  await p.locator('.project-bar-name', { hasText: name }).waitFor();
}

async function openManage(p = page) {
  await p.getByRole('button', { name: '管理' }).click();
  await p.locator('.project-manage').waitFor();
}

const manageRow = (text) => page.locator('.project-manage .manage-row', { hasText: text });

async function confirmDialog(p, text, button) {
  const dialog = p.locator('.adm-dialog-body', { hasText: text });
  await dialog.waitFor();
  await dialog.getByRole('button', { name: button, exact: true }).click();
}

/** Inserts top-level archived tasks straight into the local database. */
async function insertArchived(p, projectId, tasks) {
  const columns = await query(p, 'SELECT id, name FROM BoardColumn WHERE projectId = ?', [projectId]);
  const columnId = (name) => columns.find((c) => c.name === name)?.id ?? columns[0].id;
  for (const t of tasks) {
    await execute(
      p,
      `INSERT INTO Task (id, uuid, projectId, columnId, parentId, title, kind, status, extras, sortOrder, archived,
       archivedAt, archiveSource, createdAt, updatedAt) VALUES (?, ?, ?, ?, ?, ?, ?, ?, '[]', 0, ?, ?, ?, ?, ?)`,
      [
        t.id,
        t.id,
        projectId,
        columnId(t.column ?? 'Plan'),
        t.parentId ?? null,
        t.title,
        t.kind ?? null,
        t.status ?? 'todo',
        1,
        t.archivedAt,
        'manual',
        t.archivedAt,
        t.archivedAt,
      ],
    );
  }
}

const cardTitles = () => page.locator('.archive-card-title').allTextContents();

before(async () => {
  backend = await startSyncBackend({ ui: true, args: ['--auto-archive-seconds', '1'] });
  browser = await launchBrowser();
  ({ page } = await openDevice());
  personalId = (await query(page, 'SELECT id FROM Project WHERE isPersonal = 1'))[0].id;
});

after(async () => {
  await browser?.close();
  await backend?.stop();
});

describe('project administration', () => {
  afterEach(async (t) => {
    if ('passed' in t && t.passed === false)
      await screenshot(page, `admin-failed-${t.name.slice(0, 24)}`).catch(() => {});
  });

  it('keeps the personal project from being deleted, left or shared', async () => {
    await openManage();
    const personal = (await query(page, 'SELECT name FROM Project WHERE id = ?', [personalId]))[0].name;
    await page.getByText(`项目管理 · ${personal}`).waitFor();
    assert.equal(await manageRow('删除项目').count(), 0);
    assert.equal(await manageRow('退出项目').count(), 0);
    await page.getByText('个人默认项目不可删除、不可退出；退出项目仅创建人可见。').waitFor();
    await manageRow('管理 ›').click();
    await page.getByText('个人默认项目不可添加成员。').waitFor();
    assert.equal(await page.getByRole('button', { name: '+ 添加' }).count(), 0);
    assert.equal(await page.locator('.member-row .manage-link').count(), 0);
    await page.locator('.member-row .member-tag', { hasText: '我' }).waitFor();
    // Back leaves the members page for the main page, then closes management.
    await page.goBack();
    await page.locator('.project-manage').waitFor();
    await page.goBack();
    await page.locator('.project-manage').waitFor({ state: 'detached' });
    await page.waitForURL(/\/task$/);
  });

  it('renames, edits kinds and blocks, sets the icon and automatic archiving of a shared project', async () => {
    await page.getByText('更多项目').click();
    await page.getByRole('button', { name: '+ 新建' }).click();
    await page.getByPlaceholder('项目名称').fill(SHARED);
    await page.getByRole('button', { name: '创建' }).click();
    await toast(page, '已创建');
    await page.locator('.project-bar-name', { hasText: SHARED }).waitFor();
    sharedId = (await query(page, 'SELECT id FROM Project WHERE name = ?', [SHARED]))[0].id;
    await openManage();
    await page.getByText('项目内所有成员权限均等、全读写；以下配置对全体成员即时生效。').waitFor();
    await page.locator('.manage-columns', { hasText: 'Plan · Doing · Action · Done' }).waitFor();
    await manageRow('退出项目').waitFor(); // the owner may leave
    await manageRow('隐藏的任务自动归档').getByText('永不 ›').waitFor();

    // rename: empty refused, then saved
    await manageRow('项目名称').click();
    await page.locator('.rename-input input').fill('  ');
    await page.getByRole('button', { name: '保存' }).click();
    await toast(page, '项目名称不能为空');
    await page.locator('.rename-input input').fill('协作二');
    await page.getByRole('button', { name: '保存' }).click();
    await toast(page, '已改名');
    await page.getByText('项目管理 · 协作二').waitFor();
    await page.locator('.project-bar-name', { hasText: '协作二' }).waitFor();

    // kinds: a duplicate refused, a new one saved in order
    await manageRow('编辑 ›').click();
    const sheet = page.locator('.kinds-sheet');
    await sheet.locator('.kinds-input input').fill(' Bug ');
    await sheet.getByRole('button', { name: '添加' }).click();
    await toast(page, '该类型已存在');
    await sheet.locator('.kinds-input input').fill('设计');
    await sheet.locator('.kinds-input input').press('Enter');
    await sheet.getByRole('button', { name: '删除 FEATURE' }).click();
    await sheet.getByRole('button', { name: '保存' }).click();
    await toast(page, '已保存');
    await waitForRow(page, 'the kinds', 'SELECT taskKinds FROM Project WHERE id = ?', [sharedId], {
      taskKinds: JSON.stringify(['需求', 'Bug', '优化', '设计']),
    });

    // information blocks: an empty one refused, a title alone saved
    await page.getByText('+ 添加信息块').click();
    const editor = page.locator('.note-editor');
    await editor.getByText('添加信息块').waitFor();
    await editor.getByRole('button', { name: '保存' }).click();
    await toast(page, '请填写标题或内容');
    await editor.locator('.note-title input').fill('项目说明');
    await editor.getByRole('button', { name: '保存' }).click();
    await toast(page, '已保存');
    await manageRow('项目说明').getByText('（空）').waitFor();
    await page.getByText('信息块（1）').waitFor();

    // icon: a 200 × 100 image red | blue | green becomes its blue middle
    const png = await page.evaluate(() => {
      const canvas = document.createElement('canvas');
      canvas.width = 200;
      canvas.height = 100;
      const ctx = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d'));
      ctx.fillStyle = '#ff0000';
      ctx.fillRect(0, 0, 50, 100);
      ctx.fillStyle = '#0000ff';
      ctx.fillRect(50, 0, 100, 100);
      ctx.fillStyle = '#00ff00';
      ctx.fillRect(150, 0, 50, 100);
      return canvas.toDataURL('image/png').split(',')[1];
    });
    await page.locator('.manage-icon-file').setInputFiles({
      name: 'wide.png',
      mimeType: 'image/png',
      buffer: Buffer.from(png, 'base64'),
    });
    await toast(page, '图标已更新');
    const [{ icon }] = await query(page, 'SELECT icon FROM Project WHERE id = ?', [sharedId]);
    assert.match(icon, /^data:image\/jpeg;base64,/);
    const corners = await page.evaluate(async (src) => {
      const image = new Image();
      image.src = src;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = image.width;
      canvas.height = image.height;
      const ctx = /** @type {CanvasRenderingContext2D} */ (canvas.getContext('2d'));
      ctx.drawImage(image, 0, 0);
      const at = (x, y) => Array.from(ctx.getImageData(x, y, 1, 1).data.slice(0, 3));
      return { size: [image.width, image.height], left: at(2, 48), right: at(93, 48) };
    }, icon);
    assert.deepEqual(corners.size, [96, 96]);
    for (const [r, g, b] of [corners.left, corners.right])
      assert.ok(b > 200 && r < 60 && g < 60, `blue: ${r},${g},${b}`);
    await manageRow('项目图标').getByText('恢复').waitFor();

    // automatic archiving from the picker wheel
    await manageRow('隐藏的任务自动归档').click();
    await page.locator('.adm-picker-view-column-item', { hasText: '3 天后' }).click();
    await sleep(400);
    await page.locator('.adm-picker-header-button', { hasText: '确定' }).click();
    await toast(page, '已保存');
    await manageRow('隐藏的任务自动归档').getByText('3 天后 ›').waitFor();
    await waitForRow(page, 'the setting', 'SELECT autoArchive FROM Project WHERE id = ?', [sharedId], {
      autoArchive: '3d',
    });
    await screenshot(page, 'project-manage');
    await page
      .locator('.project-manage .manage-body')
      .evaluate((body) => body.scrollTo(0, body.scrollHeight));
    await screenshot(page, 'project-manage-bottom');
  });

  it('sets columns on a working copy: moves at once, names and retention on 保存', async () => {
    await manageRow('列设置 ›').click();
    await page.locator('.column-settings').waitFor();
    await page.getByText('当前 4 / 10 列').waitFor();
    await page.getByRole('button', { name: '+ 新增列' }).click();
    await page.getByText('当前 5 / 10 列').waitFor();
    const rowOf = (name) => page.locator('.column-settings .column-row[data-column]', { hasText: name });

    // a name another column has keeps the dialog open
    await rowOf('新列 5').locator('.column-name').click();
    await page.locator('.column-name-input input').fill('Plan');
    await page.getByRole('button', { name: '确定' }).click();
    await toast(page, '列名已存在');
    await page.locator('.column-name-input input').fill('待验收');
    await page.getByRole('button', { name: '确定' }).click();
    await rowOf('待验收').waitFor();
    await rowOf('待验收').locator('.column-binding').selectOption({ label: '完成' });
    await page.getByRole('combobox', { name: '待验收 保留' }).selectOption({ label: '当天' });

    // a move is written at once
    await rowOf('待验收').getByRole('button', { name: '上移' }).click();
    await waitFor('the move', async () => {
      const rows = await query(page, 'SELECT name FROM BoardColumn WHERE projectId = ? ORDER BY sortOrder', [
        sharedId,
      ]);
      return rows.map((r) => r.name).join(',') === 'Plan,Doing,Action,新列 5,Done';
    });
    await screenshot(page, 'project-columns');

    await page.locator('.manage-bar').getByRole('button', { name: '保存' }).click();
    await toast(page, '已保存');
    await page.locator('.project-manage').waitFor();
    const saved = await query(
      page,
      'SELECT name, boundStatus, retention FROM BoardColumn WHERE projectId = ? AND sortOrder = 3',
      [sharedId],
    );
    assert.deepEqual(saved, [{ name: '待验收', boundStatus: 'done', retention: 'today' }]);

    // back from the settings drops unsaved edits; the main page stays
    await manageRow('列设置 ›').click();
    await page.getByRole('combobox', { name: 'Plan 保留' }).selectOption({ label: '本周' });
    await page.goBack();
    await page.locator('.project-manage').waitFor();
    assert.equal(
      (
        await query(page, "SELECT retention FROM BoardColumn WHERE projectId = ? AND name = 'Plan'", [
          sharedId,
        ])
      )[0].retention,
      'forever',
    );

    // limits: ten columns at most; deleting moves the tasks to the next column
    await manageRow('列设置 ›').click();
    for (let n = 6; n <= 10; n++) {
      await page.getByRole('button', { name: '+ 新增列' }).click();
      await page.getByText(`当前 ${n} / 10 列`).waitFor();
    }
    await page.getByRole('button', { name: '+ 新增列' }).click();
    await toast(page, '最多 10 列');
    await rowOf('Action').locator('.column-delete').click();
    await confirmDialog(
      page,
      '删除「Action」？其中的任务将迁移到「待验收」，其状态会按目标列的绑定重新确定。',
      '删除',
    );
    await toast(page, '已删除');
    await page.getByText('当前 9 / 10 列').waitFor();
    await rowOf('新列 10').locator('.column-delete').click();
    await confirmDialog(page, '删除「新列 10」？其中的任务将迁移到「新列 9」', '删除');
    await toast(page, '已删除');
    await page.getByRole('button', { name: '取消' }).last().click();
    await page.locator('.project-manage').waitFor();
  });
});

describe('archived tasks', () => {
  it('pages by twenty, narrows by every keystroke and by kind and dates', async () => {
    await page.goBack(); // close management
    await page.locator('.project-manage').waitFor({ state: 'detached' });
    await openProject(
      page,
      (await query(page, 'SELECT name FROM Project WHERE id = ?', [personalId]))[0].name,
    );
    const today = await page.evaluate(() => {
      const d = new Date();
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    });
    const tasks = [];
    for (let i = 1; i <= 45; i++) {
      const n = String(i).padStart(2, '0');
      tasks.push({
        id: `arch-${n}`,
        title: i === 7 ? '周报 第七' : i === 8 ? '周会纪要' : `归档任务 ${n}`,
        kind: i % 5 === 0 ? 'Bug' : '需求',
        // the last five today, the rest earlier this year
        archivedAt:
          i > 40 ? `${today}T08:00:00.000Z` : `2026-0${1 + Math.floor(i / 10)}-1${i % 10}T08:00:00.000Z`,
      });
    }
    tasks.push({
      id: 'arch-sub',
      parentId: 'arch-44',
      title: '子任务',
      archivedAt: '2026-05-14T08:00:00.000Z',
    });
    await insertArchived(page, personalId, tasks);

    await page.getByRole('button', { name: '已归档' }).click();
    await page.getByText('已归档任务').waitFor();
    await waitFor('the first page', async () => (await cardTitles()).length === 20);
    assert.deepEqual((await cardTitles()).slice(0, 2), ['归档任务 45', '归档任务 44']); // newest archive first
    await screenshot(page, 'archived-tasks');
    for (const shown of [40, 45]) {
      await page.getByRole('button', { name: '加载更多' }).click();
      await waitFor(`${shown} tasks`, async () => (await cardTitles()).length === shown);
    }
    assert.equal(await page.getByRole('button', { name: '加载更多' }).count(), 0);

    const search = page.getByPlaceholder('搜索任务标题');
    await search.click();
    const expected = { 周: ['周会纪要', '周报 第七'], 周报: ['周报 第七'] };
    let typed = '';
    for (const char of '周报') {
      typed += char;
      await page.keyboard.type(char);
      await waitFor(`results for ${typed}`, async () => {
        const titles = await cardTitles();
        return titles.join() === expected[typed].join() ? titles : null;
      });
    }
    await search.fill('');
    await waitFor('all again', async () => (await cardTitles()).length === 20);

    await page.locator('.archive-kinds .adm-selector-item', { hasText: 'Bug' }).click();
    await waitFor('only Bug', async () => (await cardTitles()).length === 9);
    await page.locator('.archive-kinds .adm-selector-item', { hasText: '全部类型' }).click();
    await waitFor('every kind', async () => (await cardTitles()).length === 20);

    // from today: the five archived today; an end two months before the start: nothing
    await page.locator('.archive-from').click();
    await page.locator('.adm-picker-header-button', { hasText: '确定' }).click();
    await waitFor('archived today', async () => (await cardTitles()).length === 5);
    await page.locator('.archive-from', { hasText: today }).waitFor();
    await page.locator('.archive-to').click();
    await page.locator('.adm-picker-popup .adm-picker-view').waitFor();
    // Pickers opened earlier stay in the page, hidden: take the open one's,
    // once its sheet has stopped sliding (slower on a busy machine).
    const monthColumn = page.locator('.adm-picker-view-column:visible').nth(1);
    let last = '';
    await waitFor('the picker at rest', async () => {
      const box = JSON.stringify(await monthColumn.boundingBox());
      const still = box === last;
      last = box;
      return still;
    });
    const month = await centre(monthColumn);
    await drag(page, month, [{ x: month.x, y: month.y + 68 }], { steps: 12 });
    await sleep(600);
    await page.locator('.adm-picker-header-button:visible', { hasText: '确定' }).click();
    await page.getByText('没有符合条件的归档任务').waitFor();
    assert.ok(
      ((await page.locator('.archive-to').textContent()) ?? '') < today,
      'the end lies before the start',
    );
    await page.getByText('清除').click();
    await waitFor('undated', async () => (await cardTitles()).length === 20);
  });

  it('restores a task to its column with its status, and deletes one for good', async () => {
    await execute(
      page,
      "UPDATE Task SET status = 'doing', columnId = (SELECT id FROM BoardColumn WHERE projectId = ? AND name = 'Doing') WHERE id = 'arch-45'",
      [personalId],
    );
    await page.getByPlaceholder('搜索任务标题').fill('归档任务 45');
    await waitFor('one', async () => (await cardTitles()).join() === '归档任务 45');
    await page.locator('.archive-card').getByRole('button', { name: '恢复' }).click();
    await toast(page, '已恢复');
    await page.getByPlaceholder('搜索任务标题').fill('归档任务 44');
    await waitFor('the parent', async () => (await cardTitles()).join() === '归档任务 44');
    await page.locator('.archive-card').getByRole('button', { name: '删除' }).click();
    await confirmDialog(page, '彻底删除「归档任务 44」？将一并删除 1 条子任务，不可恢复。', '删除');
    await toast(page, '已删除');
    await page.getByText('没有符合条件的归档任务').waitFor();
    assert.deepEqual(await query(page, "SELECT id FROM Task WHERE id IN ('arch-44', 'arch-sub')"), []);

    await page.locator('.archive-bar .archive-back').click();
    await page.getByText('已归档任务').waitFor({ state: 'detached' });
    const row = page.locator('.task-group', { has: page.locator('.task-group-name', { hasText: 'Doing' }) });
    await row.locator('.task-row-title', { hasText: '归档任务 45' }).waitFor();
    assert.deepEqual(
      await query(page, "SELECT status, archived, archiveSource FROM Task WHERE id = 'arch-45'"),
      [{ status: 'doing', archived: 0, archiveSource: null }],
    );
  });

  it('shows a task the backend archived automatically after sync', async () => {
    await openProject(page, '协作二');
    const [column] = await query(page, "SELECT id FROM BoardColumn WHERE projectId = ? AND name = '待验收'", [
      sharedId,
    ]);
    const tenDaysAgo = new Date(Date.now() - 10 * 86_400_000).toISOString();
    await execute(
      page,
      `INSERT INTO Task (id, uuid, projectId, columnId, title, status, doneAt, extras, sortOrder, archived, createdAt, updatedAt)
       VALUES ('auto-1', 'auto-1', ?, ?, '早已完成', 'done', ?, '[]', 0, 0, ?, ?)`,
      [sharedId, column.id, tenDaysAgo, tenDaysAgo, tenDaysAgo],
    );
    await waitForRow(
      page,
      'the archive by the backend',
      "SELECT archived, archiveSource FROM Task WHERE id = 'auto-1'",
      [],
      {
        archived: 1,
        archiveSource: 'auto',
      },
      SYNC_WAIT_MS,
    );
    await page.getByRole('button', { name: '已归档' }).click();
    await page
      .locator('.archive-card', { hasText: '早已完成' })
      .getByText(/^归档于 \d{4}-\d{2}-\d{2}$/)
      .waitFor();
    await page.locator('.archive-card', { hasText: '早已完成' }).getByText('待验收').waitFor();
    await page.locator('.archive-bar .archive-back').click();
    await page.getByText('已归档任务').waitFor({ state: 'detached' });
  });
});

describe('two users sharing a project', () => {
  it('adds a member by e-mail, shows them on both devices, and a removal made while they were offline leaves them nothing', async () => {
    backend.addAccount(SECOND.name, SECOND.email);
    const first = await apiSignIn(backend.origin);
    const second = await apiSignIn(backend.origin, SECOND.email);

    // The device finds only users it knows: unknown until they share a project.
    await openManage();
    await manageRow('管理 ›').click();
    await page.getByRole('button', { name: '+ 添加' }).click();
    await page.locator('.member-email-input input').fill(SECOND.email);
    await page.getByRole('button', { name: '添加', exact: true }).click();
    await toast(page, '用户不存在');
    await page.getByRole('button', { name: '取消' }).click();

    // The second user shares a project of theirs, so the first device learns of them.
    const now = new Date().toISOString();
    const put = (id, table, data) => ({ id, table, op: 'PUT', uuid: `${table}-${id}`, data });
    await apiCall(backend.origin, second.token, '/powersync/upload', {
      ops: [
        put('0', 'Project', {
          name: '乙的项目',
          ownerId: second.userId,
          isPersonal: 0,
          archived: 0,
          notes: '[]',
          createdAt: now,
          updatedAt: now,
        }),
        put('1', 'ProjectMember', {
          projectId: 'Project-0',
          userId: second.userId,
          permission: 'member',
          createdAt: now,
        }),
        put('2', 'BoardColumn', {
          projectId: 'Project-0',
          name: 'Plan',
          sortOrder: 0,
          retention: 'forever',
          createdAt: now,
          updatedAt: now,
        }),
        put('3', 'ProjectMember', {
          projectId: 'Project-0',
          userId: first.userId,
          permission: 'member',
          createdAt: now,
        }),
      ],
    });
    await waitForRow(
      page,
      'the second user',
      'SELECT name FROM User WHERE email = ?',
      [SECOND.email],
      {
        name: SECOND.name,
      },
      SYNC_WAIT_MS,
    );

    await page.getByRole('button', { name: '+ 添加' }).click();
    await page.locator('.member-email-input input').fill(` ${SECOND.email} `);
    await page.getByRole('button', { name: '添加', exact: true }).click();
    await toast(page, '已添加');
    await page.getByText('成员（2）').waitFor(); // back on the main page
    await manageRow('管理 ›').getByText(`管理员、${SECOND.name}`).waitFor();
    await manageRow('管理 ›').click();
    await page.locator('.member-row', { hasText: SECOND.name }).getByText('移除').waitFor();
    await page.locator('.member-row', { hasText: '创建人' }).getByText('我').waitFor();
    await screenshot(page, 'project-members');

    const { context: otherContext, page: other } = await openDevice(SECOND.email);
    try {
      await other.locator('.recent-card', { hasText: '协作二' }).waitFor({ timeout: SYNC_WAIT_MS });
      await openProject(other, '协作二');
      await openManage(other);
      // not the owner: no leave on the main page; on the members page, 退出 for oneself and — for the owner
      assert.equal(await other.locator('.manage-row', { hasText: '退出项目' }).count(), 0);
      await other.locator('.manage-row', { hasText: '管理 ›' }).click();
      await other.locator('.member-row', { hasText: SECOND.name }).getByText('退出').waitFor();
      await other.locator('.member-row', { hasText: '创建人' }).getByText('—').waitFor();
      await other.goBack();
      await other.goBack();
      await other.locator('.project-manage').waitFor({ state: 'detached' });

      // Offline, the second user adds a task; meanwhile the owner removes them.
      await otherContext.setOffline(true);
      await other.getByRole('button', { name: '+ 新增' }).click();
      await other.locator('.quick-add-input').fill('离线时的任务');
      await other.locator('.quick-add-input').press('Enter');
      await other.locator('.task-row-title', { hasText: '离线时的任务' }).waitFor();

      await page.locator('.member-row', { hasText: SECOND.name }).getByText('移除').click();
      await confirmDialog(page, `移除成员「${SECOND.name}」？`, '移除');
      await toast(page, '已移除');
      await waitFor(
        'the removal on the server',
        async () =>
          (await apiCall(backend.origin, first.token, '/projects')).items.find((p) => p.id === sharedId)
            ?.memberCount === 1,
        SYNC_WAIT_MS,
      );

      await otherContext.setOffline(false);
      await other
        .locator('.adm-toast-main', { hasText: '你已不在项目「协作二」中，本机对它的修改未能同步' })
        .waitFor({ timeout: SYNC_WAIT_MS });
      await waitFor(
        'nothing of the project left',
        async () => {
          const left = await query(
            other,
            `SELECT (SELECT COUNT(*) FROM Project WHERE id = ?1) + (SELECT COUNT(*) FROM BoardColumn WHERE projectId = ?1)
             + (SELECT COUNT(*) FROM Task WHERE projectId = ?1) + (SELECT COUNT(*) FROM ProjectMember WHERE projectId = ?1)
             + (SELECT COUNT(*) FROM ps_crud) AS n`,
            [sharedId],
          );
          return left[0].n === 0;
        },
        SYNC_WAIT_MS,
      );
      // told once
      await other
        .locator('.adm-toast-main', { hasText: '你已不在项目' })
        .waitFor({ state: 'detached', timeout: 10_000 });
      await sleep(3000);
      assert.equal(
        await other.locator('.adm-toast-main', { hasText: '你已不在项目' }).count(),
        0,
        'the message is not repeated',
      );
      assert.deepEqual(await query(page, "SELECT title FROM Task WHERE title = '离线时的任务'"), []);
    } finally {
      await otherContext.close();
    }
    assert.deepEqual(errors, []);
  });
});
