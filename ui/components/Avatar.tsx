import './TaskBits.css';

export const AVATAR_COLORS = ['#1677ff', '#00b578', '#ff8f1f', '#a855f7', '#14b8a6', '#f43f9e', '#5a6a80'];

/** The colour of a name: the sum of the first code unit of each character, mod 7. */
export function avatarColor(name: string): string {
  let seed = 0;
  for (const char of name) seed += char.charCodeAt(0);
  return AVATAR_COLORS[seed % AVATAR_COLORS.length];
}

/** A round badge with the first character of a name; a grey dot when nobody is named. */
export function Avatar({ name, size = 18 }: { name?: string | null; size?: number }) {
  const box = { width: size, height: size, fontSize: Math.round(size * 0.52) };
  if (!name) {
    return (
      <span className="avatar avatar-none" style={box} title="未指派">
        ·
      </span>
    );
  }
  return (
    <span className="avatar" style={{ ...box, background: avatarColor(name) }} title={name}>
      {Array.from(name)[0]}
    </span>
  );
}
