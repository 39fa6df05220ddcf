// What every task operation shares: its database, its errors, new ids and
// time stamps, ids as text, and tolerant reading of JSON columns.
import { getTaskDatabase } from '../../lib/db/provider';
import type { TaskDatabase } from '../../lib/db/database';
import { ApiError, type ApiErrorKind } from '../apiError';
import { getCurrentUserId } from '../sessionValues';

export const NOT_SIGNED_IN = '未登录';
const DATABASE_MISSING = '本地数据库未就绪';

/** Fails the operation; a rule it breaks is a refusal unless another kind is named. */
export function fail(message: string, kind: ApiErrorKind = 'refused'): never {
  throw new ApiError(kind, message);
}

export function database(): TaskDatabase {
  try {
    return getTaskDatabase();
  } catch {
    return fail(DATABASE_MISSING, 'server');
  }
}

/** The signed-in user's id; fails with "未登录" when there is none. */
export function currentUser(): string {
  const id = getCurrentUserId();
  return id === '' ? fail(NOT_SIGNED_IN, 'unauthorised') : id;
}

/** A random version-4 UUID from the platform's secure generator. */
export function newId(): string {
  return crypto.randomUUID();
}

/** Now as UTC ISO-8601 with milliseconds and Z. */
export function nowStamp(): string {
  return new Date().toISOString();
}

/** An id argument as text; null and undefined become empty text. */
export function idText(value: unknown): string {
  return value === null || value === undefined ? '' : String(value);
}

/** A value's text: empty for null and undefined. */
export function textOf(value: unknown): string {
  return value === null || value === undefined ? '' : typeof value === 'string' ? value : String(value);
}

/** Empty text stored as SQL NULL. */
export function orNull(text: string | null | undefined): string | null {
  return text === undefined || text === null || text === '' ? null : text;
}

/** A JSON column: empty or absent gives the fallback, a non-text value is taken as is, bad text gives the fallback. */
export function readJsonColumn(value: unknown, fallback: unknown): unknown {
  if (value === null || value === undefined || value === '') return fallback;
  if (typeof value !== 'string') return value;
  try {
    return JSON.parse(value);
  } catch {
    return fallback;
  }
}

export function readJsonList(value: unknown): unknown[] {
  const parsed = readJsonColumn(value, []);
  return Array.isArray(parsed) ? parsed : [];
}

/** A body's fields, for checks that trust nothing about their types. */
export function fieldsOf(body: object | null | undefined): Record<string, unknown> {
  return typeof body === 'object' && body !== null ? (body as Record<string, unknown>) : {};
}

export function isPresent(body: object, field: string): boolean {
  return (
    Object.prototype.hasOwnProperty.call(body, field) &&
    (body as Record<string, unknown>)[field] !== undefined
  );
}

/** Ids bound as one JSON array; SQL reads them with `IN (SELECT value FROM json_each(?))`. */
export function idArray(ids: Iterable<string>): string {
  return JSON.stringify([...new Set(ids)]);
}
export const IN_ID_ARRAY = 'IN (SELECT value FROM json_each(?))';
