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
  save: () => void;
  notice: (n: Notice) => void;
  openTab: (spec: string, ms?: number) => void;
}
