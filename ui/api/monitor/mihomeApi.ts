import { ApiError, api, getApiBase, getToken, kindOfStatus } from '../client';
import type { HistoryRange, ReauthProgress, SensorBucket, SensorStatus } from './types';

export const mihomeApi = {
  status(force: boolean): Promise<SensorStatus> {
    return api<SensorStatus>(force ? '/mihome/status?force=1' : '/mihome/status');
  },
  async history(did: string, range: HistoryRange): Promise<SensorBucket[]> {
    const answer = await api<{ buckets?: SensorBucket[] }>(
      `/mihome/device/${encodeURIComponent(did)}/history?range=${encodeURIComponent(range)}`,
    );
    return answer.buckets ?? [];
  },
  async setAlias(did: string, alias: string): Promise<void> {
    await api(`/mihome/device/${encodeURIComponent(did)}`, { method: 'PUT', body: { alias } });
  },
  async sync(): Promise<void> {
    await api('/mihome/sync', { method: 'POST' });
  },
  async startReauthorize(): Promise<void> {
    await api('/mihome/reauthorize', { method: 'POST' });
  },
  reauthorizeStatus(): Promise<ReauthProgress> {
    return api<ReauthProgress>('/mihome/reauthorize/status');
  },
  async cancelReauthorize(): Promise<void> {
    await api('/mihome/reauthorize/cancel', { method: 'POST' });
  },
  /**
   * The QR code's image bytes. Fetched directly because an image element
   * cannot send the bearer token; never cached, as each code is new.
   */
  async qrImage(): Promise<Blob> {
    const token = getToken();
    let response: Response;
    try {
      response = await fetch(`${getApiBase()}/api/mihome/reauthorize/qr-image`, {
        headers: token ? { Authorization: `Bearer ${token}` } : {},
        cache: 'no-store',
      });
    } catch (failure) {
      // No answer: the platform's own text, as an offline failure.
      throw new ApiError('offline', failure instanceof Error ? failure.message : String(failure));
    }
    if (!response.ok) {
      let message = `二维码加载失败 (${response.status})`;
      try {
        const answer: unknown = await response.json();
        const error = (answer as { error?: unknown } | null)?.error;
        if (typeof error === 'string' && error !== '') message = error;
      } catch {
        // No JSON: keep the status text.
      }
      throw new ApiError(kindOfStatus(response.status), message);
    }
    return response.blob();
  },
};
