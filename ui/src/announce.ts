// What the island says aloud to a screen reader: two live regions, polite and assertive, outside
// the island's views (which hide and show), so that an announcement never takes the focus.

/** Says `text` through the live region; the same text twice is said twice. */
export function announce(text: string, assertive = false, doc: Document = document): void {
  const region = doc.getElementById(assertive ? "say-now" : "say-polite");
  if (!region || !text.trim()) return;
  // A region whose text does not change says nothing: it is emptied first, and filled once the
  // emptying has been seen.
  region.textContent = "";
  window.setTimeout(() => (region.textContent = text), 60);
}

export const announcerMarkup = `<div id="say-polite" class="sr-only" role="status" aria-live="polite" aria-atomic="true"></div>
  <div id="say-now" class="sr-only" role="alert" aria-live="assertive" aria-atomic="true"></div>`;
