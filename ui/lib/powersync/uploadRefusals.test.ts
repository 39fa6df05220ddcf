import { afterEach, describe, expect, it } from 'vitest';
import {
  onUploadRefused,
  refusalMessages,
  reportRefusals,
  resetRefusals,
  REFUSAL_QUIET_MS,
} from './uploadRefusals';

describe('refused uploads', () => {
  afterEach(resetRefusals);

  it('tells each distinct reason once, again only after the quiet time', () => {
    const told: string[] = [];
    const stop = onUploadRefused((m) => told.push(m));
    const failed = [
      { id: '0', ok: false, error: '你已不在项目「甲」中，本机对它的修改未能同步' },
      { id: '1', ok: false, error: '你已不在项目「甲」中，本机对它的修改未能同步' },
      { id: '2', ok: false },
      { id: '3', ok: false, error: '任务不存在' },
    ];
    expect(refusalMessages(failed)).toHaveLength(2);
    reportRefusals(refusalMessages(failed), 1000);
    reportRefusals(refusalMessages(failed.slice(0, 1)), 2000); // the next batch of the same session
    reportRefusals(refusalMessages(failed.slice(0, 1)), 1000 + REFUSAL_QUIET_MS);
    stop();
    reportRefusals(['later'], 10 * REFUSAL_QUIET_MS);
    expect(told).toEqual([
      '你已不在项目「甲」中，本机对它的修改未能同步\n任务不存在',
      '你已不在项目「甲」中，本机对它的修改未能同步',
    ]);
  });
});
