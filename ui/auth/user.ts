/** The backend's user record; members no screen reads are carried along. */
export interface User {
  id: string | number;
  name?: string;
  email?: string;
  avatar?: string;
  createdAt?: string;
  [member: string]: unknown;
}

export function isUser(value: unknown): value is User {
  if (typeof value !== 'object' || value === null) return false;
  const id = (value as { id?: unknown }).id;
  return typeof id === 'string' || typeof id === 'number';
}
