// The check-in tab against the real backend: a habit checked off with its
// ring and calendar day, drag reordering, and a checklist from a preset.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import {
  launchBrowser,
  screenshot,
  signInWithDefaults,
  startBackend,
  storageOf,
  waitFor,
  withPage as withBrowserPage,
} from './harness.js';

/** @type {Awaited<ReturnType<typeof startBackend>>} */
let backend;
/** @type {import('playwright-core').Browser} */
let browser;

before(async () => {
  backend = await startBackend();
  browser = await launchBrowser();
});

after(async () => {
  await browser?.close();
  await backend?.stop();
});

/** Runs a test body in a fresh context, failing on page errors. */
const withPage = (body) => withBrowserPage(browser, body);

/** Today in Shanghai, as the backend counts it. */
async function shanghaiToday(page) {
  return page.evaluate(() =>
    new Intl.DateTimeFormat('en-CA', { timeZone: 'Asia/Shanghai' }).format(new Date()),
  );
}

/** @param {import('playwright-core').Page} page */
async function createHabit(page, name, period = '每天') {
  await page.locator('.day-bar-new').click();
  const form = page.getByRole('dialog', { name: '新建打卡项' });
  await form.getByPlaceholder('例如：喝水 / 健身 / 读书').fill(name);
  await form.locator('.adm-selector-item', { hasText: period }).click();
  await form.getByRole('button', { name: '保存' }).click();
  await page.locator('.habit-card', { hasText: name }).waitFor();
  await form.waitFor({ state: 'hidden' });
}

const cardNames = (page) => page.locator('.habits-view .habit-name').allTextContents();

describe('habits', () => {
  it('checks a habit off: the ring completes and the calendar marks the day', () =>
    withPage(async (page) => {
      await signInWithDefaults(page, backend.origin);
      await page.getByText('当天没有打卡项').waitFor();
      await createHabit(page, '喝水');
      const card = page.locator('.habit-card', { hasText: '喝水' });
      const today = page.getByRole('button', { name: await shanghaiToday(page), exact: true });
      assert.equal(await today.getAttribute('data-status'), null);

      await card.getByRole('button', { name: '打卡' }).click();
      await card.locator('.ring-progress-tick').waitFor();
      await card.getByRole('button', { name: '再打一次' }).waitFor();
      await page.getByText('已完成 1 / 1').waitFor();
      await page.waitForFunction(
        () => document.querySelector('.cal-cell.today')?.getAttribute('data-status') === 'full',
      );
      assert.equal(await page.locator('.cal-rate-value').textContent(), '100%');
      assert.match((await card.locator('.habit-meta').textContent()) ?? '', /每天 1 次 · 当日 1\/1\s*连续 1/);
      await page.waitForTimeout(1000); // the burst ends
      await screenshot(page, 'checkin-checked');

      await card.getByRole('button', { name: '再打一次' }).click();
      await card.locator('.ring-progress-over', { hasText: '+1' }).waitFor();
      await page.waitForFunction(
        () => document.querySelector('.cal-cell.today')?.getAttribute('data-status') === 'over',
      );

      await card.getByRole('button', { name: '更多操作' }).click();
      const sheet = page.getByRole('dialog', { name: '喝水' });
      await sheet.getByText('今日 2 次').waitFor();
      await screenshot(page, 'checkin-action-sheet');
      await sheet.getByText('撤销上次打卡').click();
      await card.locator('.ring-progress-over').waitFor({ state: 'detached' });
      await card.locator('.ring-progress-tick').waitFor();
    }));

  it('reorders by dragging the grip, also into another period group, and keeps the order', () =>
    withPage(async (page) => {
      await signInWithDefaults(page, backend.origin);
      await page.locator('.habits-view .day-bar').waitFor();
      for (const name of ['读书', '冥想']) await createHabit(page, name);
      await createHabit(page, '跑步', '每周');
      const before = await cardNames(page);
      assert.deepEqual(before.slice(-3), ['读书', '冥想', '跑步']);

      /** Drags the grip of one card onto the upper or lower half of another. */
      const drag = async (from, onto, half) => {
        const grip = page.locator('.habit-card', { hasText: from }).locator('.habit-grip');
        const targetCard = page.locator('.habit-card', { hasText: onto });
        // Away from the list's edges, where a resting pointer scrolls the list.
        await targetCard.evaluate((el) => el.scrollIntoView({ block: 'center' }));
        const target = await targetCard.boundingBox();
        const start = await grip.boundingBox();
        assert.ok(target && start);
        await page.mouse.move(start.x + start.width / 2, start.y + start.height / 2);
        await page.mouse.down();
        const y = target.y + target.height * (half === 'upper' ? 0.25 : 0.75);
        await page.mouse.move(target.x + target.width / 2, y, { steps: 8 });
        await page.locator(`.habit-card.is-drop-${half === 'upper' ? 'before' : 'after'}`).waitFor();
        await page.mouse.up();
      };

      await drag('冥想', '读书', 'upper');
      await page.waitForFunction(() => {
        const names = Array.from(document.querySelectorAll('.habits-view .habit-name'), (n) => n.textContent);
        return names.indexOf('冥想') < names.indexOf('读书');
      });
      await drag('读书', '跑步', 'lower');
      await page.locator('.habit-group', { hasText: '每周' }).getByText('读书').waitFor();
      assert.equal(
        await page.locator('.habit-group', { hasText: '每周' }).locator('.habit-group-count').textContent(),
        '2 项',
      );

      // What the backend kept: the live screen, not the copy of the landing painted first.
      await page.reload();
      await page.locator('#root .habit-card', { hasText: '读书' }).waitFor();
      const weekly = await page
        .locator('#root .habit-group', { hasText: '每周' })
        .locator('.habit-name')
        .allTextContents();
      assert.deepEqual(weekly, ['跑步', '读书']);
      const daily = await page
        .locator('#root .habit-group', { hasText: '每天' })
        .locator('.habit-name')
        .allTextContents();
      assert.ok(daily.indexOf('冥想') >= 0 && !daily.includes('读书'));
    }));

  it('shows a future day as planned and does not check it', () =>
    withPage(async (page) => {
      await signInWithDefaults(page, backend.origin);
      await page.locator('.habit-card').first().waitFor();
      const cells = page.locator('.cal-cell');
      const todayIndex = await cells.evaluateAll((all) =>
        all.findIndex((c) => c.classList.contains('today')),
      );
      await cells.nth(todayIndex + 1).click();
      await page.getByText('计划（不可打卡）').waitFor();
      const card = page.locator('.habit-card').first();
      await card.getByRole('button', { name: '计划' }).click();
      await card.locator('.ring-progress').click();
      assert.equal(await card.locator('.ring-progress-tick').count(), 0);
      await screenshot(page, 'checkin-future-day');
    }));

  it('scrolls the list while a dragged card rests near its bottom or top edge', () =>
    withPage(async (page) => {
      await signInWithDefaults(page, backend.origin);
      // Enough habits to push the list well below the fold.
      await page.evaluate(async () => {
        const headers = {
          'content-type': 'application/json',
          authorization: `Bearer ${localStorage.getItem('tessel_token')}`,
        };
        for (let i = 1; i <= 8; i++) {
          const body = { name: `每年${i}`, period: 'year', target: 1, color: '#1677ff', note: '' };
          await fetch('/api/checkin/habits', { method: 'POST', headers, body: JSON.stringify(body) });
        }
      });
      await page.reload();
      await page.locator('.habit-card', { hasText: '每年8' }).waitFor();
      const list = page.locator('.swipe-tabs-pane.active');
      const scrollTop = () => list.evaluate((el) => el.scrollTop);
      const bottom = await page.locator('.bottom-nav').evaluate((el) => el.getBoundingClientRect().top);
      assert.equal(await scrollTop(), 0);

      const grip = page.locator('.habit-grip').first();
      const start = await grip.boundingBox();
      assert.ok(start);
      await page.mouse.move(start.x + start.width / 2, start.y + start.height / 2);
      await page.mouse.down();
      await page.mouse.move(start.x, bottom - 10, { steps: 5 });
      await waitFor('the list to scroll down', async () => (await scrollTop()) > 100);
      await page.mouse.move(start.x, 300, { steps: 3 }); // the middle: the list stands still
      const rested = await scrollTop();
      await page.waitForTimeout(300);
      assert.equal(await scrollTop(), rested);
      await page.mouse.move(start.x, 60, { steps: 3 });
      await waitFor('the list to scroll back up', async () => (await scrollTop()) === 0);
      await page.mouse.up();
    }));
});

describe('a new start', () => {
  it('paints the day as last shown before the interface runs, then hands over to the live screen', () =>
    withPage(async (page) => {
      await signInWithDefaults(page, backend.origin);
      await createHabit(page, '晨跑');
      await waitFor('a copy of the landing with the new habit', async () =>
        ((await storageOf(page)).tessel_landing_snapshot ?? '').includes('晨跑'),
      );

      // What every frame of the next start shows: habit cards of the copy, of the live screen.
      await page.addInitScript(() => {
        /** @type {{ copy: number, live: number }[]} */
        const frames = [];
        /** @type {any} */ (window).__landingFrames = frames;
        const look = () => {
          frames.push({
            copy: document.querySelectorAll('#landing-snapshot:not([hidden]) .habit-card').length,
            live: document.querySelectorAll('#root .habit-card').length,
          });
          if (frames.length < 600) requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
      });
      await page.reload();
      const card = page.locator('.habit-card', { hasText: '晨跑' });
      // The copy takes no input: the press reaches the live card.
      await card.getByRole('button', { name: '打卡' }).click();
      await card.locator('.ring-progress-tick').waitFor();
      await page.locator('#landing-snapshot').waitFor({ state: 'detached' });

      /** @type {{ copy: number, live: number }[]} */
      const frames = await page.evaluate(() => /** @type {any} */ (window).__landingFrames);
      const firstCopy = frames.findIndex((f) => f.copy > 0);
      const firstLive = frames.findIndex((f) => f.live > 0);
      assert.ok(firstCopy >= 0 && firstCopy < firstLive, JSON.stringify(frames.slice(0, 40)));
      // From the copy's first frame on, the day stays on screen: no empty or loading frame
      // between the two, and never both at once.
      assert.ok(
        frames.slice(firstCopy, firstLive).every((f) => f.copy > 0),
        JSON.stringify(frames.slice(firstCopy, firstLive + 1)),
      );
      assert.ok(frames.every((f) => f.copy === 0 || f.live === 0));
    }));
});

describe('checklists', () => {
  it('creates a checklist from a preset and ticks everything', () =>
    withPage(async (page) => {
      await signInWithDefaults(page, backend.origin);
      await page.getByRole('tab', { name: '清单' }).click();
      await page.getByText('还没有检查清单').waitFor();
      await page.getByRole('button', { name: '新建清单' }).click();
      const form = page.getByRole('dialog', { name: '新建检查清单' });
      await form.getByPlaceholder('例如：出差 · 杭州').fill('出差 · 杭州');
      await form.getByText('不使用模板（空白清单）').click();
      const picker = page.getByRole('dialog', { name: '选择模板' });
      await picker.getByText('出差').first().waitFor();
      await screenshot(page, 'checklist-template-picker');
      await picker.locator('.picker-entry', { hasText: '出差' }).click();
      await form.getByText('6 项').waitFor();
      await form.getByRole('button', { name: '创建' }).click();

      const card = page.locator('.checklist-card', { hasText: '出差 · 杭州' });
      await card.getByText('0/6').waitFor();
      await card.locator('.checklist-head').click();
      await card.getByText('全选').click();
      await card.getByText('6/6').waitFor();
      assert.match((await card.getAttribute('class')) ?? '', /completed/);
      await page.waitForTimeout(1000);
      await screenshot(page, 'checklist-completed');

      await page.locator('.adm-segmented-item', { hasText: '模板' }).click();
      await page.locator('.template-card', { hasText: '预置' }).first().waitFor();
      await screenshot(page, 'checklist-templates');
    }));
});
