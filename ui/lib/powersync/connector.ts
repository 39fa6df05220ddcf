// What the sync client asks of the app: credentials for the sync service and
// the upload of queued local changes, both through the backend API.
import { api, getCurrentUserId, getToken } from '../../api/client';
import { SYNC_ENDPOINT } from '../buildConfig';
import { cachedCredentials, storeCredentials, type SyncCredentials } from './credentials';
import { buildUploadOps, failedResults, type QueuedChange, type RowReader } from './uploadOps';
import { refusalMessages, reportRefusals } from './uploadRefusals';

/** Batches hold at most this many changes, so one upload carries at most this many operations. */
export const UPLOAD_BATCH_SIZE = 100;

/** The parts of the sync client's database the connector uses. */
export interface UploadSource extends RowReader {
  getCrudBatch(limit?: number): Promise<{ crud: QueuedChange[]; complete(): Promise<void> } | null>;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

export class TesselConnector {
  private readonly endpointOverride: string;

  /** @param endpointOverride replaces the endpoint the backend hands out; the build's setting by default */
  constructor(endpointOverride: string = SYNC_ENDPOINT) {
    this.endpointOverride = endpointOverride.replace(/\/+$/, '');
  }

  /** Nothing means: stay disconnected for now. */
  async fetchCredentials(): Promise<SyncCredentials | null> {
    if (!getToken()) return null;
    // Credentials are asked for, cached and reused for the signed-in user only.
    const owner = getCurrentUserId();
    let answer: { token?: unknown; endpoint?: unknown };
    try {
      answer = await api<{ token?: unknown; endpoint?: unknown }>('/powersync/token', { method: 'POST' });
    } catch {
      return cachedCredentials(owner);
    }
    if (getCurrentUserId() !== owner) return null;
    const endpoint = this.endpointOverride || text(answer?.endpoint);
    const token = text(answer?.token);
    if (endpoint && token) storeCredentials({ endpoint, token }, owner);
    return { endpoint, token };
  }

  /** The next call of fetchCredentials asks again anyway. */
  invalidateCredentials(): void {}

  /** Uploads one batch; throws (keeping the batch queued) when the upload call fails. */
  async uploadData(database: UploadSource): Promise<void> {
    const batch = await database.getCrudBatch(UPLOAD_BATCH_SIZE);
    if (!batch) return;
    const ops = await buildUploadOps(batch.crud, database);
    const answer = await api('/powersync/upload', { method: 'POST', body: { ops } });
    const failed = failedResults(answer);
    // A refused change cannot succeed on a retry: it must not block the
    // queue. The service's version of the row streams back instead.
    if (failed.length > 0) {
      console.warn('[powersync] upload 部分失败:', failed);
      reportRefusals(refusalMessages(failed));
    }
    await batch.complete();
  }
}
