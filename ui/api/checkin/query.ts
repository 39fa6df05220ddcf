export type QueryValue = string | number | boolean | null | undefined;

/**
 * The path with its query: parameters whose value is absent, null or empty
 * are left out, the rest URL-encoded in the order given; no "?" when none
 * remain.
 */
export function withQuery(path: string, params: Record<string, QueryValue>): string {
  const pairs: string[] = [];
  for (const [name, value] of Object.entries(params)) {
    if (value === undefined || value === null || value === '') continue;
    pairs.push(`${encodeURIComponent(name)}=${encodeURIComponent(String(value))}`);
  }
  return pairs.length > 0 ? `${path}?${pairs.join('&')}` : path;
}

/** An id as one path segment. */
export function segment(id: string | number): string {
  return encodeURIComponent(String(id));
}
