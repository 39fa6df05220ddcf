// The development setting: "newer" means a higher build sequence instead of
// a higher version number. Kept per device.
import { readItem, writeItem } from '../storage';

export const OTA_DEV_MODE_KEY = 'tessel_ota_dev_mode';

export function getOtaDevMode(): boolean {
  return readItem(OTA_DEV_MODE_KEY) === '1';
}

export function setOtaDevMode(on: boolean): void {
  writeItem(OTA_DEV_MODE_KEY, on ? '1' : '0');
}
