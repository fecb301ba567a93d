// The back end as the interface sees it: the commands and events of the contract the back end
// declares (./contract, written by the build), through one call and one subscription.
import {
  beforeReady,
  currentOf,
  type CommandName,
  type Commands,
  type EventName,
  type Events,
  type MediaWire,
} from "./contract";

export type * from "./contract";

export type Args<K extends CommandName> = Commands[K]["args"];
export type Answer<K extends CommandName> = Commands[K]["answer"];
/** A command without arguments is called without them. */
export type ArgsOf<K extends CommandName> = Args<K> extends Record<string, never> ? [args?: Args<K>] : [args: Args<K>];

export interface Backend {
  readonly kind: "native" | "mock";
  call<K extends CommandName>(cmd: K, ...args: ArgsOf<K>): Promise<Answer<K>>;
  on<E extends EventName>(event: E, cb: (payload: Events[E]) => void): void;
}

/** An event's handler, as the parts of the interface declare them. */
export type Handlers<E extends EventName = EventName> = { [K in E]: (payload: Events[K]) => void };

/** The events that none of `parts` handles (`never` when every one is). */
export type Unhandled<T extends readonly unknown[]> = Exclude<
  EventName,
  { [I in keyof T]: T[I] extends { events: infer H } ? keyof H : never }[number]
>;

/** Subscribes every part's handlers: one subscription per event, and an event that carries a
 * state is also answered once with the state as it is now (a failure then leaves the state to
 * the next event). */
export function subscribe(backend: Backend, parts: readonly Partial<Handlers>[]): void {
  const byEvent = new Map<EventName, ((p: unknown) => void)[]>();
  for (const handlers of parts) {
    for (const name of Object.keys(handlers) as EventName[]) {
      byEvent.set(name, [...(byEvent.get(name) ?? []), handlers[name] as (p: unknown) => void]);
    }
  }
  for (const [name, list] of byEvent) {
    // One part's fault does not keep the event from the others.
    const all = (payload: unknown) => {
      for (const h of list) {
        try {
          h(payload);
        } catch (e) {
          console.error(`a handler of ${name} failed`, e);
        }
      }
    };
    backend.on(name, all);
    if (name in currentOf) backend.call(currentOf[name as keyof typeof currentOf]).then(all, () => {});
  }
}

/** A command's answer while its service is not running: what a back end without that service
 * gives, and the preview for what it does not show. */
export function answerBeforeReady<K extends CommandName>(cmd: K): Promise<Answer<K>> {
  const before = beforeReady[cmd];
  if ("answer" in before) return Promise.resolve(structuredClone(before.answer) as Answer<K>);
  if ("error" in before) return Promise.reject(new Error(before.error));
  return new Promise<never>(() => {});
}

export type MediaCommand = Args<"media_command">["cmd"];

/** A media record with its position's time read by the interface's own clock. */
export type MediaRecord = Omit<MediaWire, "sampledAtMs"> & { sampledAt: number };

/** Any thrown value as the text a user is shown. */
export function errorText(e: unknown): string {
  if (e instanceof Error) return e.message;
  return typeof e === "string" ? e : String(e);
}

/** The shelf as stored: a list of texts, whatever else the store held. */
export function shelfPaths(stored: unknown): string[] {
  return Array.isArray(stored) ? stored.filter((p): p is string => typeof p === "string") : [];
}

/** A media record from the wire; never a time of 0. */
export function mediaFromWire(raw: MediaWire | null, now: number = Date.now()): MediaRecord | null {
  if (typeof raw !== "object" || raw === null) return null;
  const { sampledAtMs, ...rest } = raw;
  return { ...rest, sampledAt: typeof sampledAtMs === "number" && sampledAtMs > 0 ? sampledAtMs : now };
}
