import type { Backend } from "./backend/types";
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
}

/** What the interface's modules share. */
export interface InterfaceContext {
  backend: Backend;
  settings: Settings;
  render: () => void;
  toast: (text: string) => void;
  /** Saves the settings record; a failure is shown to the user. */
  save: () => void;
  notice: (n: Notice) => void;
  openTab: (spec: string, ms?: number) => void;
  /** Closes the panel that the pointer holds open. */
  collapse: () => void;
}
