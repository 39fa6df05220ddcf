import { describe, expect, it } from 'vitest';
import type { BoardColumn } from '../../../api/task';
import {
  columnChanges,
  draftColumns,
  fallbackColumn,
  moveColumn,
  writeColumnChanges,
  type DraftColumn,
} from './columnDraft';

const column = (id: string, sortOrder: number, fields: Partial<BoardColumn> = {}): BoardColumn =>
  ({
    id,
    uuid: id,
    projectId: 'p',
    name: id.toUpperCase(),
    sortOrder,
    boundStatus: null,
    retention: 'forever',
    createdAt: null,
    updatedAt: null,
    ...fields,
  }) as BoardColumn;

describe('column settings working copy', () => {
  const opened = draftColumns([column('c', 2), column('a', 0, { boundStatus: 'todo' }), column('b', 1)]);
  const baseline = new Map(opened.map((c) => [c.id, c]));

  it('opens in sort order and moves by swapping neighbours, nothing past either end', () => {
    expect(opened.map((c) => c.id)).toEqual(['a', 'b', 'c']);
    expect(moveColumn(opened, 1, -1)?.map((c) => c.id)).toEqual(['b', 'a', 'c']);
    expect(moveColumn(opened, 0, -1)).toBeNull();
    expect(moveColumn(opened, 2, 1)).toBeNull();
  });

  it('falls back to the next column, or the previous one for the last', () => {
    expect(fallbackColumn(opened, 0)?.id).toBe('b');
    expect(fallbackColumn(opened, 2)?.id).toBe('b');
    expect(fallbackColumn(opened.slice(0, 1), 0)).toBeNull();
  });

  it('sends per column only the fields that differ, in working-copy order', () => {
    const added: DraftColumn = { id: 'n', name: '新列 4', boundStatus: null, retention: 'forever' };
    const withAdded = new Map(baseline).set('n', added);
    const edited: DraftColumn[] = [
      { ...opened[2], retention: 'today' },
      opened[0],
      { ...opened[1], name: 'B2', boundStatus: 'done' },
      { ...added, name: '待验收' },
    ];
    expect(columnChanges(edited, withAdded)).toEqual([
      { id: 'c', body: { retention: 'today' } },
      { id: 'b', body: { name: 'B2', boundStatus: 'done' } },
      { id: 'n', body: { name: '待验收' } },
    ]);
    expect(columnChanges(opened, baseline)).toEqual([]);
  });

  it('writes one column after the other and stops at the first failure', async () => {
    const calls: string[] = [];
    let running = 0;
    const update = async (id: string) => {
      running += 1;
      expect(running).toBe(1);
      calls.push(id);
      await new Promise((resolve) => setTimeout(resolve, 1));
      running -= 1;
      if (id === 'b') throw new Error('列名已存在');
    };
    const changes = ['a', 'b', 'c'].map((id) => ({ id, body: { name: id } }));
    const outcome = await writeColumnChanges(changes, update);
    expect(calls).toEqual(['a', 'b']);
    expect(outcome).toMatchObject({ written: 1, failed: true });
    expect((outcome.error as Error).message).toBe('列名已存在');
    expect(await writeColumnChanges(changes.slice(2), update)).toEqual({
      written: 1,
      error: null,
      failed: false,
    });
  });
});
