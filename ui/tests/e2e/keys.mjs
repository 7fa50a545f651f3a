// Keys pressed through the browser's own input with the time stamps a test
// gives them. The search fields tell a scanner from a person by the gaps
// between their key events' time stamps (src/widgets/keyBurst.js); keys sent
// by page.keyboard are stamped when the browser gets to them, so on a busy
// machine a "scanner" typing 2 ms apart arrives 80 ms apart and is taken for
// a person. Here each key still arrives when the machine gets to it, but its
// events say it was pressed at the planned time, as a real key's do.
//
// typeStamped(page, text, { gap, enter }) types `text` into the focused
// element, one key down and up per character (a scanner set to the PC's
// layout sends the key of each character, "à" included), `gap` ms apart
// in the events' time, then Enter `gap` later when `enter`. It resolves once
// the page has handled the last key. The first key comes at least a second
// after the previous call's last, so two calls never run into one burst.
// scan(page, text) types as a scanner does and presses Enter;
// typeByHand(page, text, { enter }) types as a person does.
//
// Every key of one burst, its Enter included, goes through here: a key sent
// by page.keyboard in between carries the real clock, not this one.

export const SCANNER_KEY_MS = 4;
export const HAND_KEY_MS = 150;
const PAUSE_MS = 1000;

const sessions = new WeakMap();

async function stampedInput(page) {
  let state = sessions.get(page);
  if (!state) {
    state = { session: await page.context().newCDPSession(page), last: -Infinity };
    sessions.set(page, state);
  }
  return state;
}

// What the protocol needs to make a key's events: a character types its
// text; Enter is a key of its own.
function keyOf(c) {
  if (c === '\n') return { key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, text: '\r', unmodifiedText: '\r' };
  return { key: c, text: c, unmodifiedText: c };
}

export async function typeStamped(page, text, { gap, enter = false }) {
  const input = await stampedInput(page);
  const keys = [...text, ...(enter ? ['\n'] : [])];
  // Never before now: a time stamp from before the page loaded reads as 0.
  const start = Math.max(Date.now(), input.last + PAUSE_MS);
  for (const [i, c] of keys.entries()) {
    const at = start + i * gap;
    const key = keyOf(c);
    // The protocol's time stamps are seconds since the epoch.
    await input.session.send('Input.dispatchKeyEvent', { type: 'keyDown', ...key, timestamp: at / 1000 });
    await input.session.send('Input.dispatchKeyEvent', {
      type: 'keyUp', key: key.key, code: key.code, windowsVirtualKeyCode: key.windowsVirtualKeyCode, timestamp: (at + 1) / 1000,
    });
    input.last = at;
  }
}

export const scan = (page, text) => typeStamped(page, text, { gap: SCANNER_KEY_MS, enter: true });

export const typeByHand = (page, text, { enter = false } = {}) => typeStamped(page, text, { gap: HAND_KEY_MS, enter });
