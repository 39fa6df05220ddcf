// index.html's static sign-in screen (see ui/public/boot.js), shown before
// the interface's script ran. The sign-in screen takes it over: whatever was
// typed, ticked, focused or submitted there carries on in the real form.

const BOOT_ID = 'boot';
const SHOWN_CLASS = 'boot-signed-out';

type BootWindow = Window & { __tesselBootSubmitted?: boolean };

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

/** Removes the static screen for good; the interface shows its own from now on. */
export function dropBootScreen(): void {
  document.getElementById(BOOT_ID)?.remove();
  document.documentElement.classList.remove(SHOWN_CLASS);
  delete (window as BootWindow).__tesselBootSubmitted;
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
