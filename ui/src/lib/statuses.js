// The seven repair statuses in their fixed order, with the colour every badge,
// chart slice and column marker uses.
export const STATUSES = [
  'DEPOSITED', 'QUEUED', 'IN_PROGRESS', 'WAITING_PART', 'COMPLETED', 'PICKED_UP', 'NOT_REPAIRED',
];

// The groups the server's rules use too (its test reads these lines): open,
// still being worked on; workshop, still in the shop (the board's columns);
// final, repaired (waiting or handed back).
export const STATUS_GROUPS = {
  open: ['DEPOSITED', 'QUEUED', 'IN_PROGRESS', 'WAITING_PART'],
  workshop: ['DEPOSITED', 'QUEUED', 'IN_PROGRESS', 'WAITING_PART', 'COMPLETED'],
  final: ['COMPLETED', 'PICKED_UP'],
};

export const STATUS_COLORS = {
  DEPOSITED: '#94A3B8',
  QUEUED: '#F5A524',
  IN_PROGRESS: '#2F6BF2',
  WAITING_PART: '#A855F7',
  COMPLETED: '#22C55E',
  PICKED_UP: '#14B8A6',
  NOT_REPAIRED: '#EF4444',
};

// Badge background and text, in the Tailwind palette named for each status.
export const STATUS_BADGE_CLASSES = {
  DEPOSITED: 'bg-slate-100 text-slate-700',
  QUEUED: 'bg-amber-50 text-amber-700',
  IN_PROGRESS: 'bg-blue-50 text-blue-700',
  WAITING_PART: 'bg-purple-50 text-purple-700',
  COMPLETED: 'bg-emerald-50 text-emerald-700',
  PICKED_UP: 'bg-teal-50 text-teal-700',
  NOT_REPAIRED: 'bg-red-50 text-red-700',
};
