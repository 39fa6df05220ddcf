/** Full page load at a route: drops every bit of in-memory state. */
export function reloadAt(path: string): void {
  window.location.replace(path);
}
