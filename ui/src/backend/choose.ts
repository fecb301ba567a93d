import type { Backend } from "./types";

/** The native adapter inside the island window (the host injected its bridge), the preview
 * adapter in an ordinary browser. Each is loaded only when chosen. */
export async function chooseBackend(): Promise<Backend> {
  if (window.webkit?.messageHandlers?.ipc) {
    return (await import("./native")).createNativeBackend();
  }
  return (await import("./preview")).createPreviewBackend();
}
