/// <reference types="vite/client" />

interface ImportMetaEnv {
  readonly VITE_API_BASE?: string;
  readonly VITE_SYNC_ENDPOINT?: string;
  readonly VITE_DEFAULT_EMAIL?: string;
  readonly VITE_DEFAULT_PASSWORD?: string;
  readonly VITE_APP_VERSION?: string;
  readonly VITE_BUILD_ID?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
