// Reads calendars off the interface thread: a feed of many megabytes takes a second or more.
// Each feed is answered under its number; one that cannot be read fails alone.
import { parseCalendar } from "./calendar";

self.onmessage = (e: MessageEvent<{ id: number; text: string; now: number }>) => {
  const { id, text, now } = e.data;
  try {
    postMessage({ id, meetings: parseCalendar(text, now) });
  } catch (err) {
    postMessage({ id, error: err instanceof Error ? err.message : String(err) });
  }
};
