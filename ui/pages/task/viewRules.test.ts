// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import type { BoardColumn } from '../../api/task';
import { avatarColor, AVATAR_COLORS } from '../../components/Avatar';
import { copyToast } from './CopyTaskPopup';
import { indicatorGeometry } from './ScrollBody';
import { syncStatusText } from './SyncStatusLine';
import { archiveQuestion, deleteQuestion } from './TaskActionSheet';
import { moveToast, nextRetentionDelay } from './useProjectTasks';

describe('indicatorGeometry', () => {
  it.each([
    { name: 'content that fits', visible: 300, content: 300, top: 0, result: null },
    { name: 'overflow of 2 px', visible: 300, content: 302, top: 0, result: null },
    { name: 'long body at the top', visible: 300, content: 600, top: 0, result: { height: 150, top: 0 } },
    { name: 'long body at the end', visible: 300, content: 600, top: 300, result: { height: 150, top: 150 } },
    {
      name: 'very long body keeps 28 px',
      visible: 100,
      content: 10000,
      top: 4950,
      result: { height: 28, top: 36 },
    },
  ])('$name', ({ visible, content, top, result }) => {
    expect(indicatorGeometry(visible, content, top)).toEqual(result);
  });
});

describe('avatarColor', () => {
  it('sums the first code unit of each character, mod 7', () => {
    // 'A' 65 + 'B' 66 = 131 = 18 * 7 + 5
    expect(avatarColor('AB')).toBe(AVATAR_COLORS[5]);
    // a character outside the BMP counts with its first code unit only
    expect(avatarColor('😀')).toBe(AVATAR_COLORS[0xd83d % 7]);
  });
});

describe('texts', () => {
  const done = { id: 'c', name: '已完成', boundStatus: 'done' } as BoardColumn;
  const free = { id: 'f', name: '杂项', boundStatus: null } as BoardColumn;
  it.each([
    [done, 'todo', '已移入 已完成，状态改为「完成」'],
    [done, 'done', '已移入 已完成'],
    [free, 'todo', '已移入 杂项'],
  ])('move toast into %o from %s', (column, before, text) => {
    expect(moveToast(column, before)).toBe(text);
  });

  it('names the sub-tasks an archive or delete takes along', () => {
    const withSubs = { title: 'T', children: [{}, {}] } as never;
    expect(archiveQuestion(withSubs)).toBe('归档「T」？将连带归档 2 条子任务。');
    expect(deleteQuestion({ title: 'T', children: [] } as never)).toBe('删除「T」？');
  });

  it('lists the people a copy dropped', () => {
    expect(
      copyToast('P', { assignee: { id: '1', name: '甲' }, members: [{ userId: '2', name: '乙' }] }),
    ).toBe('已拷贝到「P」；甲、乙 不是该项目成员，已不保留');
    expect(copyToast('P', { assignee: null, members: [] })).toBe('已拷贝到「P」');
  });

  it('shows pending changes before the last sync', () => {
    const now = Date.parse('2026-10-26T10:00:00Z');
    expect(syncStatusText(3, new Date(now - 120_000), now)).toBe('3 项待同步');
    expect(syncStatusText(0, new Date(now - 120_000), now)).toBe('已同步 · 2 分钟前');
    expect(syncStatusText(0, null, now)).toBe('尚未同步');
  });
});

describe('nextRetentionDelay', () => {
  const columns = (...retention: string[]) =>
    retention.map((r, i) => ({ id: String(i), retention: r }) as BoardColumn);
  it('waits for the nearest window boundary, at most a minute', () => {
    // 23:59:30 in Shanghai: the "today" window moves in 30 s
    const now = Date.parse('2026-10-26T15:59:30.000Z');
    expect(nextRetentionDelay(columns('forever', 'today'), now)).toBe(30_000);
    expect(nextRetentionDelay(columns('forever', 'never'), now)).toBe(60_000);
    expect(nextRetentionDelay(columns('month'), Date.parse('2026-10-26T04:00:00Z'))).toBe(60_000);
  });
});
