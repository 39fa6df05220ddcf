// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeStorage } from '../testing/fakeStorage';
import {
  getLastProjectId,
  getRecentIds,
  getRecentOrder,
  getViewMode,
  prunePrefs,
  readPrefs,
  setLastProjectId,
  setRecentIds,
  setRecentOrder,
  setViewMode,
  TASK_PREFS_KEY,
} from './prefs';

let storage: FakeStorage;
beforeEach(() => {
  storage = new FakeStorage();
  vi.stubGlobal('localStorage', storage);
});

const stored = () => JSON.parse(storage.getItem(TASK_PREFS_KEY)!);

describe('reading', () => {
  it.each([
    ['nothing stored', null],
    ['text that does not parse', '{oops'],
    ['a list', '[1,2]'],
  ])('%s gives the blank preferences', (_name, text) => {
    if (text !== null) storage.setItem(TASK_PREFS_KEY, text);
    expect(readPrefs()).toEqual({ lastProjectId: null, viewMode: {}, recentIds: [], recentOrder: [] });
  });

  it('keeps each field of the right kind and blanks the others', () => {
    storage.setItem(
      TASK_PREFS_KEY,
      '{"lastProjectId":5,"viewMode":{"a":"board","b":"grid","__proto__":"list"},"recentIds":"x","recentOrder":["a","",7]}',
    );
    expect(readPrefs()).toEqual({
      lastProjectId: null,
      viewMode: JSON.parse('{"a":"board","__proto__":"list"}'),
      recentIds: [],
      recentOrder: ['a', '7'],
    });
    expect(getViewMode('__proto__')).toBe('list');
  });
});

describe('writing', () => {
  it('stores the last project and view modes by id as text, ignoring empty ids', () => {
    setLastProjectId(12);
    setViewMode(12, 'board');
    setViewMode('', 'list');
    expect(getLastProjectId()).toBe('12');
    expect(getViewMode('12')).toBe('board');
    expect(getViewMode('13')).toBeNull();
    expect(getViewMode('')).toBeNull();
    setLastProjectId(null);
    expect(stored()).toEqual({
      lastProjectId: null,
      viewMode: { 12: 'board' },
      recentIds: [],
      recentOrder: [],
    });
  });

  it('keeps the ten most recent projects, moving a revisited one to the front', () => {
    for (let id = 1; id <= 11; id++) setRecentIds(String(id));
    expect(getRecentIds()).toEqual(['11', '10', '9', '8', '7', '6', '5', '4', '3', '2']);
    setRecentIds('5');
    setRecentIds('');
    expect(getRecentIds()).toEqual(['5', '11', '10', '9', '8', '7', '6', '4', '3', '2']);
  });

  it('stores a dragged order, dropping empty ids; anything but a list stores an empty one', () => {
    setRecentOrder(['b', '', 'a']);
    expect(getRecentOrder()).toEqual(['b', 'a']);
    setRecentOrder('b,a');
    expect(getRecentOrder()).toEqual([]);
  });

  it('ignores a store that refuses the write', () => {
    vi.spyOn(storage, 'setItem').mockImplementation(() => {
      throw new DOMException('full', 'QuotaExceededError');
    });
    expect(() => setRecentIds('a')).not.toThrow();
  });
});

describe('prunePrefs', () => {
  beforeEach(() => {
    setLastProjectId('b');
    setViewMode('a', 'list');
    setViewMode('b', 'board');
    setRecentIds('a');
    setRecentIds('b');
    setRecentOrder(['a', 'b']);
  });

  it('forgets every project that is no longer visible', () => {
    prunePrefs(['a']);
    expect(stored()).toEqual({
      lastProjectId: null,
      viewMode: { a: 'list' },
      recentIds: ['a'],
      recentOrder: ['a'],
    });
  });

  it('writes nothing when every project is still visible', () => {
    const writes = storage.log.length;
    prunePrefs(['a', 'b', 'c']);
    expect(storage.log.length).toBe(writes);
  });
});
