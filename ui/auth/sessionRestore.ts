// The restore of a stored session ("/auth/me"), started by the entry module
// before the interface's code is even loaded, so that it runs meanwhile, and
// taken over by the session once it exists. While it runs, a refused backend
// call waits for its outcome rather than reloading (see refusedSession).
import { getToken } from '../api/client';
import { holdRefusalUntilConfirmed } from '../api/refusedSession';
import { fetchSessionUser } from './session';
import type { User } from './user';

let started: Promise<User> | null = null;

function restore(): Promise<User> {
  const release = holdRefusalUntilConfirmed();
  return fetchSessionUser().then(
    (user) => {
      release(true);
      return user;
    },
    (error: unknown) => {
      release(false);
      throw error;
    },
  );
}

/** Starts restoring the stored session, if there is one. */
export function beginSessionRestore(): void {
  if (started || getToken() === '') return;
  started = restore();
  started.catch(() => {}); // the session takes the failure over
}

/** Whether the restore begun ahead succeeds; false when none was begun. */
export function sessionConfirmed(): Promise<boolean> {
  return started
    ? started.then(
        () => true,
        () => false,
      )
    : Promise.resolve(false);
}

/** Whether a restore was begun and not yet taken: the session must wait for it even when a refusal already removed the token. */
export function restoreBegun(): boolean {
  return started !== null;
}

/** The restore begun ahead of the session, or a new one; each is taken once. */
export function takeSessionRestore(): Promise<User> {
  const restoring = started ?? restore();
  started = null;
  return restoring;
}
