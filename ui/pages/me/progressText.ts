// The figures of the download row: a percentage only when the total is
// known, kilobytes rounded to whole numbers.

export interface DownloadProgress {
  received: number;
  total: number;
}

/** Rounded and capped at 100; null while the total is unknown. */
export function progressPercent({ received, total }: DownloadProgress): number | null {
  if (!(total > 0)) return null;
  return Math.min(100, Math.round((received / total) * 100));
}

function kilobytes(bytes: number): number {
  return Math.round(bytes / 1024);
}

/** "正在下载 50% (500 KB / 1000 KB)", or "正在下载 (12 KB)" without a total. */
export function progressText(progress: DownloadProgress): string {
  const percent = progressPercent(progress);
  const total = progress.total > 0 ? ` / ${kilobytes(progress.total)} KB` : '';
  return `正在下载 ${percent === null ? '' : `${percent}% `}(${kilobytes(progress.received)} KB${total})`;
}
