// Reads calendars off the interface thread: a feed of many megabytes takes a second or more.
import { parseCalendar } from "./calendar";

self.onmessage = (e: MessageEvent<{ text: string; now: number }>) => {
  postMessage(parseCalendar(e.data.text, e.data.now));
};
