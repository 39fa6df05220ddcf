// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { coverRect } from './iconCrop';
import { addKind } from './KindsSheet';
import { notesWith, notesWithout } from './NoteEditor';
import { memberSummary } from './ProjectManage';
import { memberAction } from './ProjectMembers';

describe('project management rules', () => {
  it.each([
    ['wide 200 × 100: the middle square', 200, 100, { x: -48, y: 0, width: 192, height: 96 }],
    ['tall 50 × 150: scaled up, the middle square', 50, 150, { x: 0, y: -96, width: 96, height: 288 }],
    ['square 96', 96, 96, { x: 0, y: 0, width: 96, height: 96 }],
  ])('covers the icon square with a %s', (_, w, h, rect) => {
    expect(coverRect(w, h)).toEqual(rect);
  });

  it('adds a kind trimmed and cut, refusing empty and duplicate ones', () => {
    expect(addKind(['Bug'], ' Bug ')).toBe('duplicate');
    expect(addKind(['Bug'], '   ')).toBe('empty');
    expect(addKind(['Bug'], ` ${'长'.repeat(25)} `)).toEqual(['Bug', '长'.repeat(20)]);
  });

  it('saves an information block in place or appended, never an empty one', () => {
    const notes = [{ title: 'A', content: 'a' }, { title: 'B' } as { title: string; content: string }];
    expect(notesWith(notes, { index: -1, title: '  ', content: '' })).toBeNull();
    expect(notesWith(notes, { index: 1, title: ' B2 ', content: '' })).toEqual([
      { title: 'A', content: 'a' },
      { title: 'B2', content: '' },
    ]);
    expect(notesWith(notes, { index: -1, title: '', content: 'x' })).toHaveLength(3);
    expect(notesWithout(notes, 0)).toEqual([{ title: 'B', content: '' }]);
  });

  it('names three members and counts the rest', () => {
    expect(memberSummary(['甲', '乙'])).toBe('甲、乙');
    expect(memberSummary(['甲', '乙', '丙', '丁'])).toBe('甲、乙、丙 等 4 人');
  });

  it.each([
    ['me in a shared project', 'me', 'owner', false, 'leave'],
    ['me in my personal project', 'me', 'me', true, 'none'],
    ['the owner, someone else', 'owner', 'owner', false, 'owner'],
    ['another member', 'x', 'owner', false, 'remove'],
    ['another member of a personal project', 'x', 'owner', true, 'none'],
  ])('offers the right action for %s', (_, userId, ownerId, isPersonal, action) => {
    expect(memberAction({ userId }, { ownerId, isPersonal }, 'me')).toBe(action);
  });
});
