// index.html's static sign-in screen (see ui/public/boot.js), shown before
// the interface's script ran. The sign-in screen takes it over: whatever was
// typed, ticked, focused or submitted there carries on in the real form.

const BOOT_ID = 'boot';
const SHOWN_CLASS = 'boot-signed-out';

type BootWindow = Window & { __tesselBootSubmitted?: boolean; __tesselBootPressed?: boolean };

export interface BootForm {
  email: string;
  password: string;
  remember: boolean;
  /** The field that had the keyboard focus, with its selection. */
  focus: { name: 'email' | 'password'; start: number | null; end: number | null } | null;
  /** The form was submitted before the interface took over. */
  submitted: boolean;
}

function field(form: HTMLFormElement, name: string): HTMLInputElement | null {
  const element = form.elements.namedItem(name);
  return element instanceof HTMLInputElement ? element : null;
}

export function bootScreenShown(): boolean {
  return (
    document.documentElement.classList.contains(SHOWN_CLASS) && document.getElementById(BOOT_ID) !== null
  );
}

/** What a user does first on the screen: reaching it with the pointer or the keyboard, or submitting it. */
const FIRST_USE_EVENTS = [
  'pointermove',
  'pointerdown',
  'touchstart',
  'wheel',
  'keydown',
  'focusin',
  'submit',
];

/**
 * Runs `run` once, at the user's first sign of using the static screen. The
 * screen works on its own until then, so a window nobody has reached yet
 * (shown at log-on, left in the tray) does not load the interface at all; a
 * pointer moving over it is usually early enough for the interface to have
 * taken over before the first click lands.
 */
export function onFirstBootScreenUse(run: () => void): void {
  const options = { capture: true, passive: true };
  const once = () => {
    for (const type of FIRST_USE_EVENTS) document.removeEventListener(type, once, options);
    run();
  };
  for (const type of FIRST_USE_EVENTS) document.addEventListener(type, once, options);
}

/** The route the interface shows a start without a session on, so the address is right before it runs. */
export function showSignInRoute(): void {
  if (window.location.pathname !== '/login') window.history.replaceState(null, '', '/login');
}

/** What the static screen holds, or null when it is not shown. */
export function readBootForm(): BootForm | null {
  if (!bootScreenShown()) return null;
  const form = document.getElementById(BOOT_ID)?.querySelector('form');
  if (!form) return null;
  const email = field(form, 'email');
  const password = field(form, 'password');
  const remember = form.querySelector<HTMLInputElement>('input[type="checkbox"]');
  const active = document.activeElement;
  const focused = active === email ? 'email' : active === password ? 'password' : null;
  return {
    email: email?.value ?? '',
    password: password?.value ?? '',
    remember: remember?.checked ?? true,
    focus: focused && active instanceof HTMLInputElement ? selectionOf(focused, active) : null,
    submitted: (window as BootWindow).__tesselBootSubmitted === true,
  };
}

function selectionOf(name: 'email' | 'password', input: HTMLInputElement): BootForm['focus'] {
  try {
    return { name, start: input.selectionStart, end: input.selectionEnd };
  } catch {
    // type="email" has no selection API
    return { name, start: null, end: null };
  }
}

function bootEmailFocused(): boolean {
  const active = document.activeElement;
  return (
    active instanceof HTMLInputElement && active.name === 'email' && active.closest(`#${BOOT_ID}`) !== null
  );
}

/** Whether taking the static screen over now would lose what the user is doing there. */
function bootScreenBusy(): boolean {
  const boot = window as BootWindow;
  // A press whose element goes before its release gives no click.
  if (boot.__tesselBootPressed === true) return true;
  return bootEmailFocused() && boot.__tesselBootSubmitted !== true;
}

/** What tells that a press ended, the user left the e-mail field, or sent the form. */
const LEAVE_EVENTS = ['pointerup', 'pointercancel', 'focusin', 'change', 'submit'];

/**
 * Runs `takeOver` as soon as the static screen can be taken over without
 * losing what the user is doing there: at once, or once a press on it is
 * released and, while its e-mail field has the focus, once the focus leaves
 * that field or the form is sent. An e-mail input tells nobody its caret or
 * selection, so the real field could not pick up where the user is typing (a
 * selected address would be added to instead of replaced). Returns what
 * cancels the wait.
 */
export function whenBootScreenFree(takeOver: () => void): () => void {
  if (!bootScreenShown() || !bootScreenBusy()) {
    takeOver();
    return () => {};
  }
  let timer = 0;
  const stop = () => {
    window.clearTimeout(timer);
    for (const type of LEAVE_EVENTS) document.removeEventListener(type, check, true);
  };
  // After the event has done its work: the focus has moved, the click was delivered.
  function check() {
    window.clearTimeout(timer);
    timer = window.setTimeout(() => {
      if (bootScreenBusy()) return;
      stop();
      takeOver();
    }, 0);
  }
  for (const type of LEAVE_EVENTS) document.addEventListener(type, check, true);
  return stop;
}

/** Removes the static screen for good; the interface shows its own from now on. */
export function dropBootScreen(): void {
  document.getElementById(BOOT_ID)?.remove();
  document.documentElement.classList.remove(SHOWN_CLASS);
  delete (window as BootWindow).__tesselBootSubmitted;
  delete (window as BootWindow).__tesselBootPressed;
}

/** Puts the focus and selection of the static screen on the real form's field. */
export function restoreBootFocus(form: HTMLFormElement, focus: BootForm['focus']): void {
  if (!focus) return;
  const input = field(form, focus.name);
  if (!input) return;
  input.focus();
  if (focus.start === null || focus.end === null) return;
  try {
    input.setSelectionRange(focus.start, focus.end);
  } catch {
    // type="email" has no selection API
  }
}
