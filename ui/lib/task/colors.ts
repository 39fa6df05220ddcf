// Colours of task kinds and of project avatars.

export const DEFAULT_KINDS = ['需求', 'Bug', 'FEATURE', '优化'] as const;

const KIND_COLORS: Record<string, string> = {
  需求: '#1677ff',
  Bug: '#ff3141',
  bug: '#ff3141',
  FEATURE: '#a855f7',
  优化: '#ff8f1f',
};
const OTHER_KIND_COLOR = '#8a919c';

export function kindColor(kind: string | null | undefined): string {
  return (
    (kind && Object.prototype.hasOwnProperty.call(KIND_COLORS, kind) && KIND_COLORS[kind]) || OTHER_KIND_COLOR
  );
}

export const PROJECT_COLORS = ['#1677ff', '#00b578', '#ff8f1f', '#a855f7', '#14b8a6', '#f43f9e'] as const;

/** 32-bit FNV-1a over the UTF-16 code units: fixed, so a project keeps its colour everywhere. */
function textHash(text: string): number {
  let hash = 0x811c9dc5;
  for (let i = 0; i < text.length; i++) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return hash;
}

export function colorOfProject(project: { id?: string | number | null } | null | undefined): string {
  const id = String(project?.id ?? '');
  const index = /^-?\d+$/.test(id)
    ? Number((BigInt(id) < 0n ? -BigInt(id) : BigInt(id)) % BigInt(PROJECT_COLORS.length))
    : textHash(id) % PROJECT_COLORS.length;
  return PROJECT_COLORS[index];
}
