import { useState } from 'react';
import { X } from 'lucide-react';
import { addTag } from '../lib/tags.js';

// Entries as removable chips; the input adds on Enter, "," or leaving it, and
// disappears once the list is full.
export function TagListEditor({ list, onChange, maximum = 100, placeholder }) {
  const [text, setText] = useState('');
  const commit = () => {
    const next = addTag(list, text, maximum);
    if (next !== list) onChange(next);
    setText('');
  };
  return (
    <div className="flex min-h-11 flex-wrap items-center gap-1.5 rounded-xl border border-slate-300 bg-white p-1.5">
      {list.map((entry, i) => (
        <span key={`${entry}-${i}`} className="chip h-7 bg-brand-soft px-2.5 text-brand-dark" data-testid="tag">
          {entry}
          <button
            type="button"
            className="rounded-full p-0.5 hover:bg-blue-200"
            aria-label={`× ${entry}`}
            onClick={() => onChange(list.filter((_, j) => j !== i))}
          >
            <X size={12} />
          </button>
        </span>
      ))}
      {list.length < maximum && (
        <input
          className="min-w-32 flex-1 border-0 bg-transparent px-2 h-7 fs-13 outline-none"
          value={text}
          placeholder={placeholder}
          onChange={(e) => setText(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' || e.key === ',') {
              e.preventDefault();
              commit();
            }
          }}
          onBlur={commit}
        />
      )}
    </div>
  );
}
