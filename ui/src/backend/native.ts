// The adapter for the island window: commands go through the host's script message handler,
// events arrive through window.__vorlin.emit, which the host calls.
import type { Backend } from "./types";

interface Bridge {
  postMessage(message: { cmd: string; args: Record<string, unknown> }): Promise<unknown>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: { ipc?: Bridge } };
    __vorlin?: { emit(name: string, payload: unknown): void };
  }
}

type Listener = (payload: unknown) => void;

export function createNativeBackend(): Backend {
  const bridge = window.webkit!.messageHandlers!.ipc!;
  const listeners = new Map<string, Listener[]>();
  window.__vorlin = {
    emit(name, payload) {
      for (const l of listeners.get(name) ?? []) {
        try {
          l(payload);
        } catch (e) {
          console.error(`listener of ${name} failed`, e);
        }
      }
    },
  };
  return {
    kind: "native",
    call: (cmd, ...args) => bridge.postMessage({ cmd, args: args[0] ?? {} }),
    on(event, cb) {
      listeners.set(event, [...(listeners.get(event) ?? []), cb as Listener]);
    },
  };
}
