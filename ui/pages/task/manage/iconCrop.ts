// A chosen image becomes the project icon: drawn to cover a 96 × 96 square
// (overflow cut off, centred) and encoded as a JPEG data URL.

export const ICON_SIZE = 96;
export const ICON_QUALITY = 0.85;

export interface DrawRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** Where an image of this size is drawn so that it covers the square. */
export function coverRect(width: number, height: number, size = ICON_SIZE): DrawRect {
  const r = Math.max(size / width, size / height);
  const w = width * r;
  const h = height * r;
  return { x: (size - w) / 2, y: (size - h) / 2, width: w, height: h };
}

function decode(file: Blob): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const url = URL.createObjectURL(file);
    const image = new Image();
    image.onload = () => {
      URL.revokeObjectURL(url);
      resolve(image);
    };
    image.onerror = () => {
      URL.revokeObjectURL(url);
      reject(new Error('decode failed'));
    };
    image.src = url;
  });
}

/** The icon's data URL; null when the file is not an image or does not decode. */
export async function iconFromFile(file: File): Promise<string | null> {
  if (!file.type.startsWith('image/')) return null;
  let image: HTMLImageElement;
  try {
    image = await decode(file);
  } catch {
    return null;
  }
  if (!image.naturalWidth || !image.naturalHeight) return null;
  const canvas = document.createElement('canvas');
  canvas.width = ICON_SIZE;
  canvas.height = ICON_SIZE;
  const context = canvas.getContext('2d');
  if (!context) return null;
  const rect = coverRect(image.naturalWidth, image.naturalHeight);
  context.drawImage(image, rect.x, rect.y, rect.width, rect.height);
  return canvas.toDataURL('image/jpeg', ICON_QUALITY);
}
