// A backend call outside "/auth/" that is refused (401) ends the session with
// a full page load at /login. While the stored session is still being
// confirmed at start-up, that reload waits for the confirmation: a refused
// confirmation ends the session in place (as a start that showed nothing
// before it would), and only a confirmed session still reloads.
import { reloadAt } from '../lib/navigation';

let holding = false;
let refused = false;

export function endRefusedSession(): void {
  if (holding) refused = true;
  else reloadAt('/login');
}

/** Holds the reload until the returned release is called with the outcome of the confirmation. */
export function holdRefusalUntilConfirmed(): (confirmed: boolean) => void {
  holding = true;
  refused = false;
  let released = false;
  return (confirmed) => {
    if (released) return;
    released = true;
    holding = false;
    const reload = refused && confirmed;
    refused = false;
    if (reload) reloadAt('/login');
  };
}
