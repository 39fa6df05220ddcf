// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { sanitiseArticleHtml } from './articleHtml';

describe('sanitiseArticleHtml', () => {
  it('keeps text, formatting and images and drops everything that runs', () => {
    const html = sanitiseArticleHtml(
      '<h2>标题</h2><p>正文<strong>加粗</strong></p><ul><li>一</li></ul>' +
        '<script>alert(1)</script>' +
        '<img src="data:image/svg+xml;base64,PHN2Zy8+" alt="图" onerror="alert(2)" onload="alert(3)">' +
        '<a href="javascript:alert(4)">坏链接</a><a href="https://example.com/x">好链接</a>' +
        '<iframe src="http://203.0.113.7/"></iframe><p onclick="alert(5)">尾</p>',
    );
    const doc = new DOMParser().parseFromString(html, 'text/html');
    expect(doc.querySelector('script, iframe')).toBeNull();
    expect(html).not.toMatch(/onerror|onload|onclick|javascript:/i);
    expect(doc.querySelector('h2')?.textContent).toBe('标题');
    expect(doc.querySelector('strong')?.textContent).toBe('加粗');
    expect(doc.querySelector('img')?.getAttribute('src')).toBe('data:image/svg+xml;base64,PHN2Zy8+');
    const links = [...doc.querySelectorAll('a')];
    expect(links.map((a) => [a.textContent, a.getAttribute('href')])).toEqual([
      ['坏链接', null],
      ['好链接', 'https://example.com/x'],
    ]);
    expect(links[1].getAttribute('target')).toBe('_blank');
    expect(doc.body.textContent).toContain('尾');
  });
});
