// Camera notes without the page: the script's sentences, the strip's size and speed, and the
// rules for what voice sync and calls may do to the prompter.

export const LINE_HEIGHT = 1.42;
export const MAX_SCRIPT_CHARS = 50_000;
export const EMPTY_SCRIPT_TEXT = "Your script is empty. Add notes in the Notes tab.";

/** The script's paragraphs, each a list of sentences. Sentences are numbered across the whole
 * script in this order, by the prompter and by voice sync alike. */
export function splitSentences(text: string): string[][] {
  return text
    .replace(/\r\n/g, "\n")
    .split(/\n\s*\n/)
    .map((para) =>
      para
        .replace(/\s*\n\s*/g, " ")
        .split(/(?<=[.!?…])\s+(?=\S)/)
        .map((s) => s.trim())
        .filter((s) => s.length > 0),
    )
    .filter((para) => para.length > 0);
}

/** The strip: as wide as set, three and a bit lines of text high plus its margins. */
export function prompterSize(width: number, fontSize: number): [number, number] {
  return [width, Math.round(fontSize * LINE_HEIGHT * 3.4 + 22)];
}

export const clampSpeed = (v: number) => Math.min(10, Math.max(1, v));
export const clampFontSize = (v: number) => Math.min(44, Math.max(16, v));

/** How far the clock moves the text, in pixels per second. */
export const scrollRate = (speed: number, fontSize: number) => speed * fontSize * 0.09;

/** A frame's time step in seconds: none on the first frame, at most 0.1 s after a stall. */
export function frameStep(lastFrame: number, now: number): number {
  return lastFrame === 0 ? 0 : Math.min(0.1, Math.max(0, (now - lastFrame) / 1000));
}

/** Whether voice sync may move the text to `index`: a far jump needs a sure match. */
export function acceptMatch(current: number, index: number, confidence: string | null): boolean {
  if (current < 0 || confidence === "high") return true;
  const jump = index - current;
  return jump >= -2 && jump <= 8;
}

export interface OfferInput {
  prompterOn: boolean;
  offered: boolean;
  offerInCalls: boolean;
  scriptId: string;
  scriptText: string;
}

/** Whether a call that just started offers the notes. */
export function shouldOffer(o: OfferInput): boolean {
  return !o.prompterOn && !o.offered && o.offerInCalls && o.scriptText.trim().length > 0 && o.scriptId !== "welcome";
}
