// Pure helpers of the Shelf page.
import type { ShelfItem } from "./backend/types";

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

/** A parked path as the page shows it: described, or kept while it cannot be reached. */
export interface ShelfTile extends ShelfItem {
  /** Not there now (a drive or share not mounted yet): kept until the user removes it. */
  missing?: boolean;
}

/** How many paths the back end describes in one call. */
export const DESCRIBE_BATCH = 200;
/** How many items the shelf holds; a drop beyond it is told so. */
export const SHELF_LIMIT = 500;

/** A tile for a path that cannot be reached now. */
export function missingTile(path: string): ShelfTile {
  const name = path.split("/").filter(Boolean).pop() ?? path;
  return { path, name, size: 0, isDir: false, iconUrl: null, missing: true };
}

/**
 * Every path described, in their order, in batches the back end takes; a path it leaves out (not
 * there now) becomes a missing tile, never dropped.
 */
export async function describeAll(
  paths: string[],
  describe: (batch: string[]) => Promise<ShelfItem[]>,
): Promise<ShelfTile[]> {
  const found = new Map<string, ShelfItem>();
  for (let i = 0; i < paths.length; i += DESCRIBE_BATCH) {
    for (const item of await describe(paths.slice(i, i + DESCRIBE_BATCH))) found.set(item.path, item);
  }
  return paths.map((p) => found.get(p) ?? missingTile(p));
}

/**
 * The shelf after a drop: the new paths (each once, none already there) after the current ones,
 * up to SHELF_LIMIT. `refused` counts the new ones that did not fit.
 */
export function dropInto(current: string[], dropped: string[]): { fresh: string[]; refused: number } {
  const known = new Set(current);
  const fresh = [...new Set(dropped)].filter((p) => !known.has(p));
  const room = Math.max(0, SHELF_LIMIT - current.length);
  return { fresh: fresh.slice(0, room), refused: Math.max(0, fresh.length - room) };
}
