// Inline icons in a 24 by 24 box: line icons stroke the current colour, solid ones fill it.

const line = (body: string) =>
  `<svg class="icon" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" aria-hidden="true">${body}</svg>`;
const solid = (body: string) =>
  `<svg class="icon" viewBox="0 0 24 24" fill="currentColor" aria-hidden="true">${body}</svg>`;

export const icons = {
  music: line('<path d="M9 18V5l12-2v13"/><circle cx="6" cy="18" r="3"/><circle cx="18" cy="16" r="3"/>'),
  timer: line('<circle cx="12" cy="13" r="8"/><path d="M12 9v4l2 2M10 2h4"/>'),
  shelf: line('<path d="M3 7h18M3 7l2 13h14l2-13M8 7V4h8v3"/>'),
  gear: line(
    '<circle cx="12" cy="12" r="3"/><path d="M19.4 15a1.7 1.7 0 0 0 .3 1.8l.1.1a2 2 0 1 1-2.8 2.8l-.1-.1a1.7 1.7 0 0 0-1.8-.3 1.7 1.7 0 0 0-1 1.5V21a2 2 0 1 1-4 0v-.1a1.7 1.7 0 0 0-1.1-1.5 1.7 1.7 0 0 0-1.8.3l-.1.1a2 2 0 1 1-2.8-2.8l.1-.1a1.7 1.7 0 0 0 .3-1.8 1.7 1.7 0 0 0-1.5-1H3a2 2 0 1 1 0-4h.1a1.7 1.7 0 0 0 1.5-1.1 1.7 1.7 0 0 0-.3-1.8l-.1-.1a2 2 0 1 1 2.8-2.8l.1.1a1.7 1.7 0 0 0 1.8.3H9a1.7 1.7 0 0 0 1-1.5V3a2 2 0 1 1 4 0v.1a1.7 1.7 0 0 0 1 1.5 1.7 1.7 0 0 0 1.8-.3l.1-.1a2 2 0 1 1 2.8 2.8l-.1.1a1.7 1.7 0 0 0-.3 1.8V9a1.7 1.7 0 0 0 1.5 1H21a2 2 0 1 1 0 4h-.1a1.7 1.7 0 0 0-1.5 1z"/>',
  ),
  close: line('<path d="M18 6 6 18M6 6l12 12"/>'),
  reset: line('<path d="M3 12a9 9 0 1 0 3-6.7L3 8"/><path d="M3 3v5h5"/>'),
  plus: line('<path d="M12 5v14M5 12h14"/>'),
  minus: line('<path d="M5 12h14"/>'),
  drop: line('<path d="M12 3v12M7 10l5 5 5-5M5 21h14"/>'),
  stack: line('<path d="m12 2 10 5-10 5L2 7z"/><path d="m2 17 10 5 10-5M2 12l10 5 10-5"/>'),
  power: line('<path d="M18.4 6.6a9 9 0 1 1-12.8 0M12 2v10"/>'),
  mic: line('<rect x="9" y="2" width="6" height="12" rx="3"/><path d="M19 10a7 7 0 0 1-14 0M12 17v5"/>'),
  micOff: line(
    '<path d="m2 2 20 20M9 9v1a3 3 0 0 0 5.1 2.1M15 9.3V5a3 3 0 0 0-5.9-.8"/><path d="M19 10a7 7 0 0 1-1.2 3.9M5 10a7 7 0 0 0 11.2 5.6M12 17v5"/>',
  ),
  calendar: line('<rect x="3" y="4" width="18" height="18" rx="2"/><path d="M16 2v4M8 2v4M3 10h18"/>'),
  gauge: line('<path d="M12 14l4-4"/><path d="M3.3 19a10 10 0 1 1 17.4 0z"/>'),
  check: line('<path d="M20 6 9 17l-5-5"/>'),
  key: line('<circle cx="7.5" cy="15.5" r="5.5"/><path d="m11.5 11.5 9-9M17 6l3 3M15 8l2 2"/>'),
  notes: line('<path d="M4 4h16v16H4zM8 8h8M8 12h8M8 16h5"/>'),
  wave: line('<path d="M2 12h2M6 8v8M10 5v14M14 8v8M18 10v4M22 12h-2"/>'),
  eyeOff: line(
    '<path d="M17.9 17.9A10 10 0 0 1 12 20c-7 0-10-8-10-8a18 18 0 0 1 5.1-5.9M9.9 4.2A9 9 0 0 1 12 4c7 0 10 8 10 8a18 18 0 0 1-2.2 3.2M14.1 14.1a3 3 0 1 1-4.2-4.2M2 2l20 20"/>',
  ),
  eye: line('<path d="M2 12s3-8 10-8 10 8 10 8-3 8-10 8-10-8-10-8"/><circle cx="12" cy="12" r="3"/>'),
  bell: line('<path d="M6 8a6 6 0 0 1 12 0c0 7 3 9 3 9H3s3-2 3-9M10.3 21a1.9 1.9 0 0 0 3.4 0"/>'),
  play: solid('<path d="M7 4v16l13-8z"/>'),
  pause: solid('<path d="M6 4h4v16H6zM14 4h4v16h-4z"/>'),
  next: solid('<path d="M5 4v16l11-8zM17 4h2v16h-2z"/>'),
  prev: solid('<path d="M19 20V4L8 12zM5 4h2v16H5z"/>'),
  folder: solid('<path d="M2 6a2 2 0 0 1 2-2h5l2 2h9a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H4a2 2 0 0 1-2-2z"/>'),
  bolt: solid('<path d="M13 2 3 14h8l-1 8 10-12h-8z"/>'),
  buds:
    '<svg class="icon buds" viewBox="0 0 100 66" aria-hidden="true">' +
    '<rect x="14" y="8" width="22" height="30" rx="11" fill="var(--bud-a)"/>' +
    '<rect x="22" y="30" width="8" height="30" rx="4" fill="var(--bud-b)"/>' +
    '<rect x="64" y="8" width="22" height="30" rx="11" fill="var(--bud-a)"/>' +
    '<rect x="70" y="30" width="8" height="30" rx="4" fill="var(--bud-b)"/>' +
    '<circle cx="25" cy="20" r="4" fill="var(--bud-c)"/><circle cx="75" cy="20" r="4" fill="var(--bud-c)"/></svg>',
} as const;

export type IconName = keyof typeof icons;
