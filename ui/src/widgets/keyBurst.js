// Tells a barcode scanner from a person at the same keyboard: a scanner types
// every character, and the Enter after them, within a few milliseconds of
// the one before; a person's keys come tens to hundreds of milliseconds apart.
// Times are event time stamps (milliseconds), which the browser takes when the
// key is pressed, so a busy page does not stretch a scanner's burst.
//
// createKeyBurst(gap) → { type(text, time), reset(), enter(time) }:
// type records characters typed at `time`; a pause longer than `gap` starts a
// new burst. enter(time) answers the burst's characters when the Enter comes
// within `gap` of the last one and the burst holds at least two, else "";
// either way the next burst starts empty.

export const SCAN_GAP_MS = 50;

export function createKeyBurst(gap = SCAN_GAP_MS) {
  let chars = '';
  let last = -Infinity;
  const reset = () => {
    chars = '';
    last = -Infinity;
  };
  return {
    type(text, time) {
      if (!(time - last <= gap)) chars = '';
      chars += text;
      last = time;
    },
    reset,
    enter(time) {
      const burst = time - last <= gap && [...chars].length >= 2 ? chars : '';
      reset();
      return burst;
    },
  };
}
