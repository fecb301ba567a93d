// The calendar reader as the pages call it: in a worker of its own, kept while feeds come one
// after another (fifty links read at once start it once, not fifty times) and ended a few
// seconds after the last (a feed comes every ten minutes; an idle worker would hold its memory
// meanwhile).
import type { Meeting } from "./calendar";

/** How long the worker waits for another feed before it is ended. */
const IDLE_MS = 5000;

type Job = { resolve: (m: Meeting[]) => void; reject: (e: Error) => void };
type Answer = { id: number; meetings?: Meeting[]; error?: string };

let worker: Worker | null = null;
let idleTimer = 0;
let lastId = 0;
const jobs = new Map<number, Job>();

function end(reason: Error): void {
  worker?.terminate();
  worker = null;
  for (const job of jobs.values()) job.reject(reason);
  jobs.clear();
}

function theWorker(): Worker {
  clearTimeout(idleTimer);
  if (worker) return worker;
  const w = new Worker(new URL("./calendar.worker.ts", import.meta.url), { type: "module" });
  w.onmessage = (e: MessageEvent<Answer>) => {
    const job = jobs.get(e.data?.id);
    if (!job) return;
    jobs.delete(e.data.id);
    if (e.data.error !== undefined) job.reject(new Error(`the calendar reader failed: ${e.data.error}`));
    else job.resolve(Array.isArray(e.data.meetings) ? e.data.meetings : []);
    if (jobs.size === 0) idleTimer = window.setTimeout(() => jobs.size === 0 && end(new Error("ended")), IDLE_MS);
  };
  // The worker itself failed (it could not start, or ran out of memory): every feed it held fails,
  // and the next one starts a new worker.
  w.onerror = (e) => end(new Error(`the calendar reader failed: ${e.message || "no reason given"}`));
  worker = w;
  return w;
}

export function readCalendarOffThread(text: string, now: number): Promise<Meeting[]> {
  return new Promise((resolve, reject) => {
    const id = ++lastId;
    jobs.set(id, { resolve, reject });
    theWorker().postMessage({ id, text, now });
  });
}
