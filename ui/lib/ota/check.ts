// Is there a newer UI bundle? Inside the host by version number (the update
// server's newest manifest against the running version) or by build
// sequence (the updater's own check); in a plain browser from the server's
// browser manifest.
import { getApiBase } from '../../api/client';
import { APP_VERSION } from '../buildConfig';
import { invoke, isInHost } from '../host';
import type {
  OtaCheckOutcome,
  OtaManifest,
  OtaVersionInfo,
  OtaWebManifest,
  UpdaterCheckAnswer,
} from './types';
import { compareVersion, fmtBuildId } from './version';

function otaUrl(path: string): string {
  return `${getApiBase()}/api/ota${path}`;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function count(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/** The newest manifest of the update server, or null (204, error status, network failure, bad JSON). */
export async function fetchOtaManifest(): Promise<OtaManifest | null> {
  try {
    const response = await fetch(otaUrl('/check/0'));
    if (response.status === 204 || !response.ok) return null;
    const body: unknown = JSON.parse(await response.text());
    return isObject(body) ? (body as OtaManifest) : null;
  } catch (error) {
    console.warn('[ota] manifest fetch failed:', error);
    return null;
  }
}

/** The updater's version information, or null outside the host or when the command fails. */
export async function getOtaVersionInfo(): Promise<OtaVersionInfo | null> {
  if (!isInHost()) return null;
  try {
    return await invoke<OtaVersionInfo>('hotswap_current_version');
  } catch (error) {
    console.warn('[ota] current version failed:', error);
    return null;
  }
}

async function runningVersion(): Promise<string> {
  const info = await getOtaVersionInfo();
  return info?.active && info.version ? info.version : APP_VERSION;
}

async function checkBySequence(): Promise<OtaCheckOutcome> {
  const answer = await invoke<UpdaterCheckAnswer>('hotswap_check');
  if (!answer?.available) return { available: false, reason: 'no_package', info: answer };
  return {
    available: true,
    reason: 'ok',
    info: {
      version: text(answer.version),
      sequence: count(answer.sequence),
      build: fmtBuildId(answer.sequence),
      notes: text(answer.notes),
      mandatory: answer.mandatory === true,
      bundle_size: count(answer.bundle_size),
    },
  };
}

async function checkByVersion(): Promise<OtaCheckOutcome> {
  const [manifest, running] = await Promise.all([fetchOtaManifest(), runningVersion()]);
  if (!manifest || !manifest.version) return { available: false, reason: 'no_package', info: null };
  if (compareVersion(manifest.version, running) <= 0)
    return { available: false, reason: 'same_version', info: manifest };
  return {
    available: true,
    reason: 'ok',
    info: {
      version: manifest.version,
      sequence: count(manifest.sequence),
      build: text(manifest.build_id) || fmtBuildId(manifest.sequence),
      notes: text(manifest.notes),
      commit: text(manifest.commit),
      mandatory: manifest.mandatory === true,
      bundle_size: count(manifest.bundle_size),
    },
  };
}

async function checkInBrowser(devMode: boolean): Promise<OtaCheckOutcome> {
  let answer: OtaWebManifest;
  try {
    const response = await fetch(otaUrl('/manifest-web'));
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    const body: unknown = JSON.parse(await response.text());
    if (!isObject(body)) throw new Error('not a JSON object');
    answer = body as OtaWebManifest;
  } catch (error) {
    console.warn('[ota] browser manifest failed:', error);
    return { available: false, reason: 'unsupported', info: null };
  }
  if (answer.available === false) return { available: false, reason: 'no_package', info: answer };
  // A browser cannot know its build sequence: in the sequence mode any other
  // version counts as new, a lower one too.
  const order = compareVersion(answer.version, APP_VERSION);
  const isNew = devMode ? order !== 0 : order > 0;
  if (!isNew) return { available: false, reason: 'same_version', info: answer };
  return {
    available: true,
    reason: 'ok',
    info: {
      version: text(answer.version),
      sequence: count(answer.sequence),
      build: fmtBuildId(answer.build_id || answer.sequence),
      notes: text(answer.note),
      commit: text(answer.commit),
      mandatory: false,
      bundle_size: count(answer.size),
    },
  };
}

/** The check behind "检查更新". A rejected updater check (sequence mode) propagates. */
export function checkOtaUpdate(devMode: boolean): Promise<OtaCheckOutcome> {
  if (!isInHost()) return checkInBrowser(devMode);
  return devMode ? checkBySequence() : checkByVersion();
}
