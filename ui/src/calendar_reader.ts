// The calendar reader as the pages call it: in a worker of its own, started for one feed and
// ended with it (a feed comes every ten minutes; an idle worker would hold its memory meanwhile).
import type { Meeting } from "./calendar";

export function readCalendarOffThread(text: string, now: number): Promise<Meeting[]> {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL("./calendar.worker.ts", import.meta.url), { type: "module" });
    const end = () => worker.terminate();
    worker.onmessage = (e: MessageEvent<Meeting[]>) => {
      end();
      resolve(Array.isArray(e.data) ? e.data : []);
    };
    worker.onerror = (e) => {
      end();
      reject(new Error(`the calendar reader failed: ${e.message || "no reason given"}`));
    };
    worker.postMessage({ text, now });
  });
}
