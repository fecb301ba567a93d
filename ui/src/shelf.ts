// Pure helpers of the Shelf page.

const HUES: Record<string, number> = {
  pdf: 0,
  doc: 215,
  docx: 215,
  xls: 140,
  xlsx: 140,
  csv: 140,
  ppt: 18,
  pptx: 18,
  png: 285,
  jpg: 285,
  jpeg: 285,
  gif: 285,
  webp: 285,
  svg: 285,
  mp4: 330,
  mov: 330,
  mp3: 170,
  wav: 170,
  zip: 45,
  rar: 45,
  "7z": 45,
  txt: 200,
  md: 200,
  exe: 250,
};

/** The part after the last dot (the whole name without one), lower case, at most 4 letters. */
export function extensionOf(name: string): string {
  return name
    .slice(name.lastIndexOf(".") + 1)
    .toLowerCase()
    .slice(0, 4);
}

export function badgeText(name: string): string {
  return extensionOf(name).toUpperCase() || "FILE";
}

export function hueOf(ext: string): number {
  if (ext in HUES) return HUES[ext];
  let hue = 0;
  for (const ch of ext) hue = (hue * 33 + ch.charCodeAt(0)) % 360;
  return hue;
}

/** 812 B, 1.0 KB, 4.2 MB, 37 GB. */
export function sizeText(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  const units = ["KB", "MB", "GB", "TB"];
  let v = bytes / 1024;
  let u = 0;
  while (v >= 1024 && u < units.length - 1) {
    v /= 1024;
    u++;
  }
  return `${v < 10 ? v.toFixed(1) : Math.round(v)} ${units[u]}`;
}
