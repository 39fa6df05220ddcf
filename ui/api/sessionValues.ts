// The session values kept in local storage: token, remember-me flag and the
// signed-in user's id (the task module needs the id while offline).
import { readItem, removeItem, writeItem } from '../lib/storage';

export const TOKEN_KEY = 'tessel_token';
export const REMEMBER_KEY = 'tessel_remember';
export const USER_ID_KEY = 'tessel_uid';

export function getToken(): string {
  return readItem(TOKEN_KEY) ?? '';
}

export function setToken(token: string | null | undefined): void {
  if (token) writeItem(TOKEN_KEY, token);
  else removeItem(TOKEN_KEY);
}

export function getRememberFlag(): boolean {
  return readItem(REMEMBER_KEY) === '1';
}

export function setRememberFlag(remember: boolean): void {
  if (remember) writeItem(REMEMBER_KEY, '1');
  else removeItem(REMEMBER_KEY);
}

export function getCurrentUserId(): string {
  return readItem(USER_ID_KEY) ?? '';
}

export function setCurrentUserId(id?: string | number | null): void {
  if (id === null || id === undefined || id === '') removeItem(USER_ID_KEY);
  else writeItem(USER_ID_KEY, String(id));
}
