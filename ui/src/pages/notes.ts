// The Notes page: camera notes (the prompter) live here.
import { icons } from "../icons";
import type { Page } from "./page";

export class NotesPage implements Page {
  readonly name = "notes" as const;
  readonly tab = { label: "Notes", icon: "notes", height: 300 } as const;
  markup(): string {
    return `<div class="empty-state">${icons.notes}<b>Camera notes</b><span>Your scripts will show here.</span></div>`;
  }
  wire(): void {}
  render(): void {}
}
