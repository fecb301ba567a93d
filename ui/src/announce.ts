// What the island says aloud to a screen reader: two live regions, polite and assertive, outside
// the island's views (which hide and show), so that an announcement never takes the focus.

/** Says `text` through the live region; the same text twice is said twice. */
export function announce(text: string, assertive = false, doc: Document = document): void {
  const region = doc.getElementById(assertive ? "say-now" : "say-polite");
  if (!region || !text.trim()) return;
  // Each announcement is a new element in the region: WebKit tells the accessibility bus about a
  // child added (what Orca reads out), never about a region's text changing in place, and a new
  // child also says the same text twice.
  const line = doc.createElement("p");
  line.textContent = text;
  region.replaceChildren(line);
}

export const announcerMarkup = `<div id="say-polite" class="sr-only" role="status" aria-live="polite" aria-atomic="true"></div>
  <div id="say-now" class="sr-only" role="alert" aria-live="assertive" aria-atomic="true"></div>`;
