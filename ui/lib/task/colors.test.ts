import { describe, expect, it } from 'vitest';
import { colorOfProject, kindColor, PROJECT_COLORS } from './colors';

describe('kindColor', () => {
  it.each([
    ['需求', '#1677ff'],
    ['Bug', '#ff3141'],
    ['bug', '#ff3141'],
    ['FEATURE', '#a855f7'],
    ['优化', '#ff8f1f'],
    ['BUG', '#8a919c'],
    ['toString', '#8a919c'],
    [null, '#8a919c'],
  ])('%s → %s', (kind, color) => {
    expect(kindColor(kind)).toBe(color);
  });
});

describe('colorOfProject', () => {
  it.each([
    [0, 0],
    [7, 1],
    ['-8', 2],
    ['123456789012345678901', 123456789012345678901n % 6n],
  ])('a decimal id %s takes palette entry |id| mod 6', (id, index) => {
    expect(colorOfProject({ id })).toBe(PROJECT_COLORS[Number(index)]);
  });

  it('gives a UUID the same colour every time and spreads UUIDs over the palette', () => {
    const id = '3f2b8c1e-9a4d-4e0b-8f6a-2c1d5e7b9a01';
    expect(colorOfProject({ id })).toBe(colorOfProject({ id: `${id}` }));
    const seen = new Set(
      Array.from({ length: 60 }, (_, i) =>
        colorOfProject({ id: `00000000-0000-4000-8000-${String(i).padStart(12, '0')}` }),
      ),
    );
    expect(seen.size).toBe(PROJECT_COLORS.length);
  });
});
