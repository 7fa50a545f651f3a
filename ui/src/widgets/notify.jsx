// Toast messages: `notify(text, kind)` from anywhere; <Toaster/> shows them
// stacked at the bottom centre, each for 3.5 seconds.
import { useSyncExternalStore } from 'react';
import { CheckCircle2, TriangleAlert } from 'lucide-react';

export const TOAST_MS = 3500;
let toasts = [];
let nextId = 1;
const listeners = new Set();
const emit = () => { for (const l of listeners) l(); };

export function notify(text, kind = 'ok') {
  const id = nextId++;
  toasts = [...toasts, { id, text, kind }];
  emit();
  setTimeout(() => {
    toasts = toasts.filter((x) => x.id !== id);
    emit();
  }, TOAST_MS);
}

function subscribe(l) {
  listeners.add(l);
  return () => listeners.delete(l);
}

export function Toaster() {
  const list = useSyncExternalStore(subscribe, () => toasts);
  return (
    <div className="pointer-events-none fixed inset-x-0 bottom-6 z-[100] flex flex-col items-center gap-2 px-4">
      {list.map((x) => (
        <div
          key={x.id}
          role={x.kind === 'err' ? 'alert' : 'status'}
          data-kind={x.kind}
          className={`toast-in pointer-events-auto flex max-w-lg items-center gap-2.5 rounded-xl px-4 py-3 text-sm font-medium text-white shadow-pop ${
            x.kind === 'err' ? 'bg-red-600' : 'bg-navy'}`}
        >
          {x.kind === 'err'
            ? <TriangleAlert size={18} className="shrink-0" />
            : <CheckCircle2 size={18} className="shrink-0 text-green-400" />}
          <span>{x.text}</span>
        </div>
      ))}
    </div>
  );
}
