import DOMPurify from 'dompurify';

let hooked = false;

/**
 * Article bodies come from the backend, which copies them from outside
 * pages: keep text, headings, lists, tables, links and images, drop scripts,
 * event handlers, frames and javascript: addresses. Links open outside the
 * app instead of replacing it.
 */
export function sanitiseArticleHtml(html: string): string {
  if (!hooked) {
    hooked = true;
    DOMPurify.addHook('afterSanitizeAttributes', (node) => {
      if (node.tagName === 'A' && node.hasAttribute('href')) {
        node.setAttribute('target', '_blank');
        node.setAttribute('rel', 'noopener noreferrer');
      }
    });
  }
  return DOMPurify.sanitize(html, { ADD_ATTR: ['target'] });
}
