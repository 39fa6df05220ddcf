// `api`: the one way screens reach the backend. Adds the bearer token, speaks
// JSON, turns every failure into an ApiError with a kind and a Chinese message, keeps the
// offline flag and the GET cache.
import { API_BASE } from '../lib/buildConfig';
import { ApiError, kindOfStatus } from './apiError';
import { cacheReceivedAt, readCache, writeCache } from './cache';
import { setOffline } from './offline';
import { endRefusedSession } from './refusedSession';
import { forgetSharedReads, readAhead, readKey, shareRead } from './sharedReads';
import { getCurrentUserId, getToken, setToken } from './sessionValues';

export { ApiError, kindOfStatus, type ApiErrorKind } from './apiError';
export {
  CACHE_ENTRY_LIMIT,
  CACHE_PREFIX,
  CACHE_TOTAL_LIMIT,
  clearApiCache,
  clearApiCacheExcept,
} from './cache';
export { isOffline, subscribeOffline } from './offline';
export {
  getCurrentUserId,
  getRememberFlag,
  getToken,
  setCurrentUserId,
  setRememberFlag,
  setToken,
} from './sessionValues';

export const OFFLINE_READ_MESSAGE = '当前离线，且该界面尚无本地缓存';
export const OFFLINE_WRITE_MESSAGE = '当前离线，修改操作需要联网后重试';
export const NOT_SIGNED_IN_MESSAGE = '未登录';

export interface ApiOptions {
  method?: string;
  body?: unknown;
  headers?: Record<string, string>;
}

export function getApiBase(): string {
  return API_BASE;
}

function requestUrl(path: string): string {
  const base = getApiBase();
  return (base ? `${base}/api` : '/api') + path;
}

/** The answer's JSON value; an empty object when there is no JSON body. */
async function readJson(response: Response): Promise<unknown> {
  try {
    const text = await response.text();
    return text ? JSON.parse(text) : {};
  } catch {
    return {};
  }
}

function errorText(answer: unknown): string | undefined {
  if (typeof answer !== 'object' || answer === null) return undefined;
  const error = (answer as { error?: unknown }).error;
  return typeof error === 'string' && error !== '' ? error : undefined;
}

export function api<T = unknown>(path: string, options: ApiOptions = {}): Promise<T> {
  if ((options.method ?? 'GET') !== 'GET') {
    // Reads asked after a change must see it: none takes a read started before.
    forgetSharedReads();
    return request<T>(path, options);
  }
  // Only plain reads are shared: extra headers or a body make another request.
  if (options.headers || options.body !== undefined) return request<T>(path, options);
  return shareRead(readKey(getToken(), getCurrentUserId(), path), () => request<T>(path, options));
}

/**
 * Starts a read now for a screen that is about to ask for it: its first
 * identical `api` call (same token and user) takes this answer, or failure.
 */
export function readPathAhead(path: string): void {
  readAhead(readKey(getToken(), getCurrentUserId(), path), () => request(path));
}

async function request<T>(path: string, options: ApiOptions = {}): Promise<T> {
  const method = options.method ?? 'GET';
  const isRead = method === 'GET';
  const token = getToken();
  // The answer is the data of whoever was signed in when it was asked for.
  const owner = getCurrentUserId();

  const headers: Record<string, string> = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  Object.assign(headers, options.headers);

  const body = options.body !== undefined ? JSON.stringify(options.body) : undefined;

  let response: Response;
  try {
    response = await fetch(requestUrl(path), { method, headers, body });
  } catch {
    setOffline(true);
    if (!isRead) throw new ApiError('offline', OFFLINE_WRITE_MESSAGE);
    const cached = readCache(path, owner);
    if (cached.found) return cached.data as T;
    throw new ApiError('offline', OFFLINE_READ_MESSAGE);
  }

  setOffline(false);

  if (response.status === 401) {
    // Only a refusal of the session still stored ends it: a late answer for
    // one that already ended, or a call made after it ended (no token), must
    // not sign out (or reload) whoever came next; what ended it does the rest.
    const current = token !== '' && getToken() === token;
    if (current) setToken('');
    const answer = await readJson(response);
    if (current && !path.startsWith('/auth/')) endRefusedSession();
    throw new ApiError('unauthorised', errorText(answer) ?? NOT_SIGNED_IN_MESSAGE);
  }

  const answer = await readJson(response);
  if (response.status < 200 || response.status > 299) {
    throw new ApiError(kindOfStatus(response.status), errorText(answer) ?? `请求失败 (${response.status})`);
  }
  // A user switch meanwhile: the answer is returned but stored for nobody.
  if (isRead && getCurrentUserId() === owner) writeCache(path, answer, owner);
  return answer as T;
}

/** When the signed-in user's cached answer for a GET path was received; undefined when none is stored. */
export function cachedAt(path: string): number | undefined {
  return cacheReceivedAt(path, getCurrentUserId());
}
