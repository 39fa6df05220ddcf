// Shapes the updater and the update server answer with.

/** The update server's manifest (also the answer of /api/ota/check/0). */
export interface OtaManifest {
  version?: string;
  sequence?: number;
  url?: string;
  signature?: string;
  min_binary_version?: string;
  notes?: string | null;
  pub_date?: string;
  mandatory?: boolean;
  bundle_size?: number;
  build_id?: string | null;
  commit?: string | null;
  [member: string]: unknown;
}

/** The answer of /api/ota/manifest-web. */
export interface OtaWebManifest {
  available?: boolean;
  version?: string | null;
  sequence?: number | null;
  build_id?: string | null;
  note?: string | null;
  commit?: string | null;
  size?: number | null;
  [member: string]: unknown;
}

/** The updater's answer to hotswap_check. */
export interface UpdaterCheckAnswer {
  available: boolean;
  version: string | null;
  sequence: number | null;
  notes: string | null;
  mandatory: boolean | null;
  bundle_size: number | null;
}

/** The updater's hotswap_current_version. */
export interface OtaVersionInfo {
  version: string | null;
  sequence: number;
  binary_version: string;
  active: boolean;
}

export interface OtaUpdateInfo {
  version: string;
  sequence: number;
  build: string;
  notes: string;
  commit?: string;
  mandatory: boolean;
  bundle_size: number;
}

export type OtaCheckReason = 'ok' | 'same_version' | 'no_package' | 'unsupported';

export type OtaCheckOutcome =
  | { available: true; reason: 'ok'; info: OtaUpdateInfo }
  | { available: false; reason: Exclude<OtaCheckReason, 'ok'>; info: unknown };

/** One entry of the updater's persistent lifecycle history. */
export interface OtaHistoryEntry {
  at: string;
  event: string;
  version?: string;
  sequence?: number;
  error?: string;
  reason?: string;
}
