// The session's conversations with the backend and the device wipe at
// sign-out. React state lives in AuthContext; this module owns the order.
import {
  api,
  ApiError,
  clearApiCache,
  clearApiCacheExcept,
  getCurrentUserId,
  getToken,
  setCurrentUserId,
  setRememberFlag,
  setToken,
} from '../api/client';
import { forgetCredentialsExcept, SYNC_CREDENTIALS_KEY } from '../lib/powersync/credentials';
import { readCache, writeCache } from '../api/cache';
import { forgetLandingSnapshot } from '../lib/landingSnapshot';
import { removeItem } from '../lib/storage';
import { runSignOutCleanup } from './signOutCleanup';
import { isUser, type User } from './user';

const LOGIN_FAILED_MESSAGE = '登录失败';

/** The user behind the stored token; fails like `api` does. */
export async function fetchSessionUser(): Promise<User> {
  const answer = await api<{ user?: unknown }>('/auth/me');
  if (!isUser(answer?.user)) throw new ApiError('server', LOGIN_FAILED_MESSAGE);
  return answer.user;
}

/**
 * The user of the stored session when this device has met them before: the
 * last answer to "/auth/me" cached for the stored user id. Null when no
 * session is stored or its user is not known here.
 */
export function knownSessionUser(): User | null {
  const userId = getCurrentUserId();
  if (getToken() === '' || userId === '') return null;
  const cached = readCache('/auth/me', userId);
  const user = cached.found ? (cached.data as { user?: unknown } | null)?.user : undefined;
  return isUser(user) && String(user.id) === userId ? user : null;
}

/** Forgets a stored session that could not be restored. */
export function dropStoredSession(): void {
  setToken('');
  setCurrentUserId(null);
}

/**
 * Signs in and stores the session. `publishUser` runs between storing the
 * remember-me flag and the user id. Nothing is stored when the call fails.
 */
export async function signIn(
  email: string,
  password: string,
  remember: boolean,
  publishUser: (user: User) => void,
): Promise<User> {
  const answer = await api<{ token?: unknown; user?: unknown }>('/auth/login', {
    method: 'POST',
    body: { email, password, remember: Boolean(remember) },
  });
  if (!isUser(answer?.user)) throw new ApiError('server', LOGIN_FAILED_MESSAGE);
  const user = answer.user;
  // Whatever another user left (a session can end by a rejected token, which
  // forgets who was signed in) is unreadable for this one: drop it.
  forgetDataOfOthers(String(user.id));
  setToken(typeof answer.token === 'string' ? answer.token : '');
  setRememberFlag(Boolean(remember));
  publishUser(user);
  setCurrentUserId(user.id);
  // The user is known on this device from now on, as a restore would have
  // left them: the next start shows them at once while "/auth/me" confirms.
  quietly(() => writeCache('/auth/me', { user }, String(user.id)));
  return user;
}

function forgetDataOfOthers(userId: string): void {
  quietly(() => clearApiCacheExcept(userId));
  quietly(forgetLandingSnapshot);
  quietly(() => forgetCredentialsExcept(userId));
}

function quietly(step: () => void): void {
  try {
    step();
  } catch {
    // each step of the wipe runs whatever the previous one did
  }
}

/** Signs out and wipes the user's traces from the device. Never fails. */
export async function signOut(clearUser: () => void): Promise<void> {
  try {
    // While the token is still stored, so the backend can end it.
    await api('/auth/logout', { method: 'POST' });
  } catch {
    // offline or refused: the device is wiped all the same
  }
  quietly(() => setToken(''));
  quietly(() => setRememberFlag(false));
  quietly(clearUser);
  quietly(() => setCurrentUserId(null));
  quietly(clearApiCache);
  quietly(forgetLandingSnapshot);
  quietly(() => removeItem(SYNC_CREDENTIALS_KEY));
  try {
    await runSignOutCleanup();
  } catch {
    // a failed local-database wipe must not keep the user signed in
  }
}
