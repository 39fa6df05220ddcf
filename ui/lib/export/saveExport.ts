// Hands a finished export to the user: a native save dialog in the host, a
// download in a browser.
import { invoke, isInHost } from '../host';

export interface SaveOutcome {
  saved: boolean;
  path?: string;
}

export async function saveTextFile(
  fileName: string,
  content: string,
  mimeType: string,
): Promise<SaveOutcome> {
  if (isInHost()) {
    return invoke<SaveOutcome>('save_file', { file_name: fileName, content });
  }
  const url = URL.createObjectURL(new Blob([content], { type: mimeType }));
  try {
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    link.style.display = 'none';
    document.body.appendChild(link);
    link.click();
    link.remove();
  } finally {
    // After the click has handed the data to the download.
    setTimeout(() => URL.revokeObjectURL(url), 10_000);
  }
  return { saved: true };
}
