import { describe, expect, it } from 'vitest';
import { progressPercent, progressText } from './progressText';

describe('download progress figures', () => {
  it.each([
    { received: 512000, total: 1024000, percent: 50, text: '正在下载 50% (500 KB / 1000 KB)' },
    { received: 12800, total: 0, percent: null, text: '正在下载 (13 KB)' },
    { received: 0, total: 0, percent: null, text: '正在下载 (0 KB)' },
    { received: 1536, total: 1024, percent: 100, text: '正在下载 100% (2 KB / 1 KB)' },
    { received: 1, total: 3, percent: 33, text: '正在下载 33% (0 KB / 0 KB)' },
    { received: 2, total: 3, percent: 67, text: '正在下载 67% (0 KB / 0 KB)' },
  ])('$received of $total', ({ received, total, percent, text }) => {
    expect(progressPercent({ received, total })).toBe(percent);
    expect(progressText({ received, total })).toBe(text);
  });
});
