// A meeting as the interface shows it.
export interface Meeting {
  uid: string;
  title: string;
  start: number;
  end: number;
  allDay: boolean;
  joinUrl: string | null;
  joinKind: "Zoom" | "Meet" | "Teams" | "Webex" | null;
  /** The names of the calendars that hold it, once lists are merged. */
  from?: string[];
}
