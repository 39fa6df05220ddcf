import { Toast } from 'antd-mobile';

/** The failure's own message, or the action's fallback when it has none. */
export function errorMessage(error: unknown, fallback: string): string {
  return error instanceof Error && error.message ? error.message : fallback;
}

/** Shows the failure's message (or the fallback) in a toast. */
export function toastError(error: unknown, fallback: string): void {
  Toast.show({ content: errorMessage(error, fallback) });
}
