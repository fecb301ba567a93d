import { createNativeBackend } from "./native";
import type { Backend } from "./types";

/** The native adapter inside the island window (the host injected its bridge), the preview
 * adapter in an ordinary browser. The native one is in the main bundle, so that the island's
 * start waits for no further request; the preview's demo data is loaded only when chosen. */
export async function chooseBackend(): Promise<Backend> {
  if (window.webkit?.messageHandlers?.ipc) return createNativeBackend();
  return (await import("./preview")).createPreviewBackend();
}
