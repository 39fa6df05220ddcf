/** A short vibration where the platform offers one; any failure is ignored. */
export function haptic(ms = 18): void {
  try {
    navigator.vibrate?.(ms);
  } catch {
    // no vibration here
  }
}
