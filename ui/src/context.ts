import type { Backend, PlatformInfo } from "./backend/types";
import type { Settings } from "./settings";

export interface Notice {
  kind?: "info" | "mic" | "meeting" | "ai";
  icon: string;
  title: string;
  sub: string;
  tone?: string;
  urgent?: boolean;
  ms?: number;
  action?: { label: string; run: () => void };
  /** Said at once, interrupting a screen reader (a warning, an alert); others wait their turn. */
  assertive?: boolean;
}

/** What the interface's modules share. */
export interface InterfaceContext {
  backend: Backend;
  settings: Settings;
  /** The desktop the island runs on, once the back end said (null before). */
  platform: PlatformInfo | null;
  render: () => void;
  toast: (text: string) => void;
  /** Saves the settings record; a failure is shown to the user. */
  save: () => void;
  notice: (n: Notice) => void;
  openTab: (spec: string, ms?: number) => void;
  /** Closes the panel that the pointer holds open. */
  collapse: () => void;
  /** The colour of what plays (from its artwork) that the island glows in; null for none. */
  accent: (colour: string | null) => void;
}
