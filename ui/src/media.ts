// Pure helpers of the Playing page: friendly app names and the artwork's accent colour.
import { icons } from "./icons";

// Windows app ids and the names Linux players publish (their desktop file or their own name).
const APP_NAMES: readonly [string, string][] = [
  ["spotify", "Spotify"],
  ["chromium", "Chromium"],
  ["msedge", "Microsoft Edge"],
  ["chrome", "Chrome"],
  ["firefox", "Firefox"],
  ["brave", "Brave"],
  ["opera", "Opera"],
  ["vlc", "VLC"],
  ["zunemusic", "Media Player"],
  ["microsoft.media.player", "Media Player"],
  ["applemusic", "Apple Music"],
  ["itunes", "iTunes"],
  ["tidal", "TIDAL"],
  ["deezer", "Deezer"],
  ["foobar", "foobar2000"],
  ["zoom", "Zoom"],
  ["ms-teams", "Teams"],
  ["teams", "Teams"],
  ["discord", "Discord"],
  ["slack", "Slack"],
  ["webex", "Webex"],
  ["skype", "Skype"],
  ["obs64", "OBS"],
  ["obs", "OBS"],
  ["whatsapp", "WhatsApp"],
  ["telegram", "Telegram"],
  ["soundrecorder", "Sound Recorder"],
  ["rhythmbox", "Rhythmbox"],
  ["totem", "Videos"],
  ["celluloid", "Celluloid"],
  ["elisa", "Elisa"],
  ["amarok", "Amarok"],
  ["clementine", "Clementine"],
  ["strawberry", "Strawberry"],
  ["audacious", "Audacious"],
  ["lollypop", "Lollypop"],
  ["quodlibet", "Quod Libet"],
  ["epiphany", "Web"],
  ["kdeconnect", "KDE Connect"],
  ["smplayer", "SMPlayer"],
  ["mpv", "mpv"],
];

/** "Spotify" for spotify.exe, "Player" for C:\Tools\Player.EXE, "Reader" for Vendor.App_x!Reader,
 * "Shortwave" for the desktop id de.haeckerfelix.Shortwave. */
export function appName(id: string): string {
  const lower = id.toLowerCase();
  for (const [key, name] of APP_NAMES) if (lower.includes(key)) return name;
  let name = id.slice(id.lastIndexOf("!") + 1);
  if (name.toLowerCase().endsWith(".exe")) name = name.slice(0, -4);
  name = name.slice(Math.max(name.lastIndexOf("/"), name.lastIndexOf("\\")) + 1);
  if (/^[\w-]+(\.[\w-]+){2,}$/.test(name)) name = name.slice(name.lastIndexOf(".") + 1);
  return name;
}

/** Hue (degrees), saturation and lightness (percent); grey gives hue 220. */
export function rgbToHsl(r: number, g: number, b: number): [number, number, number] {
  r /= 255;
  g /= 255;
  b /= 255;
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  const l = (max + min) / 2;
  if (max === min) return [220, 0, l * 100];
  const d = max - min;
  const s = l > 0.5 ? d / (2 - max - min) : d / (max + min);
  let h: number;
  if (max === r) h = 60 * ((g - b) / d + (g < b ? 6 : 0));
  else if (max === g) h = 60 * ((b - r) / d + 2);
  else h = 60 * ((r - g) / d + 4);
  return [h, s * 100, l * 100];
}

/** The accent for an artwork's pixels (RGBA bytes): saturated pixels weigh up to 21 times as
 * much as grey ones; the result is always light and at least moderately saturated. */
export function accentFromPixels(data: ArrayLike<number>): string {
  let sr = 0,
    sg = 0,
    sb = 0,
    sw = 0;
  for (let i = 0; i + 3 < data.length; i += 4) {
    const r = data[i],
      g = data[i + 1],
      b = data[i + 2];
    const w = (Math.max(r, g, b) - Math.min(r, g, b)) / 255 + 0.05;
    sr += r * w;
    sg += g * w;
    sb += b * w;
    sw += w;
  }
  const [h, s] = sw > 0 ? rgbToHsl(sr / sw, sg / sw, sb / sw) : [220, 0];
  return `hsl(${Math.round(h)} ${Math.round(Math.max(45, s))}% 66%)`;
}

export interface Progress {
  positionMs: number;
  durationMs: number;
}

/** Where playback is now, interpolated from the last report; null when it cannot be shown. */
export function progressAt(
  media: { playing: boolean; positionMs: number | null; durationMs: number | null; sampledAt: number } | null,
  now: number,
): Progress | null {
  if (!media || !(Number(media.durationMs) > 0) || typeof media.positionMs !== "number") return null;
  const duration = media.durationMs as number;
  const elapsed = media.playing ? now - media.sampledAt : 0;
  return { positionMs: Math.min(duration, Math.max(0, media.positionMs + elapsed)), durationMs: duration };
}

/** A new track's peek shows while its time lasts, and only with a record to show. */
export function peekLive(media: unknown, peekUntil: number, now: number): boolean {
  return !!media && peekUntil > now;
}

/** Artwork with the music note standing in until there is a picture. */
export const artMarkup = (cls: string) =>
  `<span class="art no-art ${cls}"><img alt="" draggable="false" hidden />${icons.music}</span>`;
