import { api } from '../client';
import type { ServerHistorySample, ServerItem } from './types';

export const serverApi = {
  async list(): Promise<ServerItem[]> {
    const answer = await api<{ items?: ServerItem[] }>('/servers');
    return answer.items ?? [];
  },
  async history(uuid: string): Promise<ServerHistorySample[]> {
    const answer = await api<{ items?: ServerHistorySample[] }>(
      `/servers/${encodeURIComponent(uuid)}/history`,
    );
    return answer.items ?? [];
  },
};
