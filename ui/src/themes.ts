// Themes: which palette is drawn, and black or white text on an accent.
import type { WindowsColors } from "./backend/types";
import type { ThemeId } from "./settings";

export const THEME_LABELS: Record<ThemeId, string> = {
  black: "Black",
  system: "Follow system",
  graphite: "Graphite",
  light: "Light",
  midnight: "Midnight",
  aurora: "Aurora",
  sand: "Sand",
};

/** The palette drawn for a theme: "system" follows the desktop's light or dark mode. */
export function drawnTheme(theme: string, colors: WindowsColors | null): string {
  if (theme === "system") return colors && colors.dark === false ? "light" : "black";
  return theme in THEME_LABELS ? theme : "black";
}

export function toneOf(drawn: string): "light" | "dark" {
  return drawn === "light" || drawn === "sand" ? "light" : "dark";
}

const HEX = /^#[0-9a-fA-F]{6}$/;
export const isHexColour = (c: unknown): c is string => typeof c === "string" && HEX.test(c);

/** "#000" or "#fff", whichever contrasts more with the colour (WCAG 2 luminance). */
export function contrastText(hex: string): "#000" | "#fff" {
  const lin = (i: number) => {
    const c = parseInt(hex.slice(i, i + 2), 16) / 255;
    return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  const y = 0.2126 * lin(1) + 0.7152 * lin(3) + 0.0722 * lin(5);
  return (y + 0.05) / 0.05 > 1.05 / (y + 0.05) ? "#000" : "#fff";
}

/** Paints the document in the chosen theme: the desktop's accent for "Follow system" where it
 * gives one, and the light or dark tone the theme is drawn in. */
export function paintTheme(root: HTMLElement, theme: ThemeId, colors: WindowsColors | null): void {
  const drawn = drawnTheme(theme, colors);
  if (theme === "system" && colors && isHexColour(colors.accent)) {
    root.style.setProperty("--brand", colors.accent);
    root.style.setProperty("--on-brand", contrastText(colors.accent));
  } else if (theme !== "system") {
    root.style.removeProperty("--brand");
    root.style.removeProperty("--on-brand");
  }
  root.dataset.theme = drawn;
  root.dataset.tone = toneOf(drawn);
}
