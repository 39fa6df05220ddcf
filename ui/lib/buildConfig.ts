// Everything the build fixes for the UI, read in one place. The values come
// from ui/vite.config.ts, which fills them from config/dev.env unless the
// environment overrides them.
const env = import.meta.env;

/** API origin without trailing slashes; empty means "same origin as the page". */
export const API_BASE: string = (env.VITE_API_BASE ?? '').replace(/\/+$/, '');
/** Override of the sync endpoint (used by the sync store). */
export const SYNC_ENDPOINT: string = env.VITE_SYNC_ENDPOINT ?? '';
/** The backend's demo account, shown and pre-filled on the sign-in screen. */
export const DEFAULT_EMAIL: string = env.VITE_DEFAULT_EMAIL ?? '';
export const DEFAULT_PASSWORD: string = env.VITE_DEFAULT_PASSWORD ?? '';
/** The UI bundle's version; "0.0.0" when the build names none. */
export const APP_VERSION: string = env.VITE_APP_VERSION || '0.0.0';
/** Build time YYYYMMDDHHmmss in Beijing time; "dev" when the UI runs unbuilt. */
export const BUILD_ID: string = env.VITE_BUILD_ID || 'dev';
