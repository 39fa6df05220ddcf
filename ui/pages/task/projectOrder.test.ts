import { describe, expect, it } from 'vitest';
import { chooseCurrentProject, moveId, orderProjects } from './projectOrder';

const p = (id: string, extra: { archived?: boolean; isPersonal?: boolean } = {}) => ({
  id,
  archived: false,
  isPersonal: false,
  ...extra,
});

describe('orderProjects', () => {
  const list = [p('a'), p('b'), p('x', { archived: true }), p('c'), p('d'), p('e')];
  it.each([
    { name: 'list order without preferences', manual: [], recent: [], order: 'abcde' },
    { name: 'recent ids first, most recent first', manual: [], recent: ['d', 'b'], order: 'dbace' },
    { name: 'manual order before recent ids', manual: ['e', 'c'], recent: ['d', 'c'], order: 'ecdab' },
    { name: 'unknown and archived ids take no place', manual: ['zz', 'x', 'b'], recent: [], order: 'bacde' },
  ])('$name', ({ manual, recent, order }) => {
    expect(
      orderProjects(list, manual, recent)
        .map((x) => x.id)
        .join(''),
    ).toBe(order);
  });
});

describe('chooseCurrentProject', () => {
  const list = [p('w'), p('me', { isPersonal: true }), p('old', { archived: true })];
  it.each([
    { name: 'the route project when valid', route: 'w', last: 'me', chosen: 'w' },
    {
      name: 'an unknown route id falls back to the personal project, not the last one',
      route: '9',
      last: 'w',
      chosen: 'me',
    },
    { name: 'an archived route project falls back too', route: 'old', last: 'w', chosen: 'me' },
    { name: 'the last project without a route', route: undefined, last: 'w', chosen: 'w' },
    { name: 'a vanished last project', route: undefined, last: 'gone', chosen: 'me' },
  ])('$name', ({ route, last, chosen }) => {
    expect(chooseCurrentProject(list, route, last)).toBe(chosen);
  });

  it('takes the first project without a personal one, and none when that is archived', () => {
    expect(chooseCurrentProject([p('a'), p('b')], null, null)).toBe('a');
    expect(chooseCurrentProject([p('old', { archived: true }), p('b')], null, null)).toBeNull();
    expect(chooseCurrentProject([], null, null)).toBeNull();
  });

  it('compares a numeric id as text', () => {
    expect(
      chooseCurrentProject([{ id: 7 as unknown as string, archived: false, isPersonal: false }], '7', null),
    ).toBe('7');
  });
});

describe('moveId: the strip of A, B, C', () => {
  it('drags the first card to the third slot, then back to the second', () => {
    const third = moveId(['A', 'B', 'C'], 'A', 2);
    expect(third).toEqual(['B', 'C', 'A']);
    expect(moveId(third, 'A', 1)).toEqual(['B', 'A', 'C']);
  });
});
