/**
 * What went wrong, for code and tests to branch on; the message is for the user.
 * - offline: no answer arrived (network down, host unreachable).
 * - unauthorised: the session is missing or was rejected (401).
 * - refused: the request was turned down as it stands (other 4xx, or a local
 *   check of the same rules).
 * - server: the other side failed or answered something unusable (5xx, an
 *   answer without what it must carry, the local database missing).
 */
export type ApiErrorKind = 'offline' | 'unauthorised' | 'server' | 'refused';

/** The one failure of the API client: a kind and a message written for the user. */
export class ApiError extends Error {
  readonly kind: ApiErrorKind;

  constructor(kind: ApiErrorKind, message: string) {
    super(message);
    this.name = 'ApiError';
    this.kind = kind;
  }
}

/** The kind of a failure answer's HTTP status. */
export function kindOfStatus(status: number): ApiErrorKind {
  if (status === 401) return 'unauthorised';
  if (status >= 400 && status <= 499) return 'refused';
  return 'server';
}
