/** Addresses the source link may open: http:// or https://, letters in any case. */
export function isWebAddress(url?: string | null): url is string {
  return typeof url === 'string' && /^https?:\/\//i.test(url);
}

/**
 * Opens a web address outside the app. In the desktop host a new-window
 * request for another origin is handed to the system browser.
 */
export function openExternal(url: string): void {
  window.open(url, '_blank', 'noopener,noreferrer');
}
