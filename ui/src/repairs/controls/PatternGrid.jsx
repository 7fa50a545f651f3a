// The 3×3 unlock pattern: the dots are pressed (or swept over with the
// pointer held down) in the pattern's order and numbered 1 to 9 row by row,
// the way the customer draws it. Props: dots (the numbers so far),
// onChange(dots). The grid keeps its layout in both directions: a pattern
// is a drawing, not text.
import { Eraser } from 'lucide-react';
import { useRef } from 'react';
import { useI18n } from '../../lib/i18n.js';
import { patternText, withDot } from '../rules/index.js';

export function PatternGrid({ dots, onChange }) {
  const { t } = useI18n();
  const sweeping = useRef(false);
  const add = (n) => onChange(withDot(dots, n));
  return (
    <div className="flex flex-wrap items-center gap-4" data-testid="pattern-grid">
      <div
        dir="ltr"
        className="grid touch-none select-none grid-cols-3 gap-2 rounded-xl bg-slate-50 p-2"
        onPointerUp={() => { sweeping.current = false; }}
        onPointerLeave={() => { sweeping.current = false; }}
      >
        {[1, 2, 3, 4, 5, 6, 7, 8, 9].map((n) => {
          const place = dots.indexOf(n);
          return (
            <button
              key={n}
              type="button"
              aria-label={t('device.patternDot', { n })}
              aria-pressed={place >= 0}
              onPointerDown={(e) => {
                // The press itself adds the dot; the click that follows it must not.
                e.preventDefault();
                // A touch holds its pointer on the first dot; let the others see it.
                e.currentTarget.releasePointerCapture?.(e.pointerId);
                sweeping.current = true;
                add(n);
              }}
              onPointerEnter={() => { if (sweeping.current) add(n); }}
              onClick={(e) => { if (e.detail === 0) add(n); }}
              className={`flex size-10 items-center justify-center rounded-full border-2 fs-12 font-bold ${place >= 0
                ? 'border-brand bg-brand text-white'
                : 'border-slate-300 bg-white text-transparent hover:border-brand'}`}
            >
              {place >= 0 ? place + 1 : '·'}
            </button>
          );
        })}
      </div>
      <div className="flex flex-col gap-2">
        <span className="fs-12 text-slate-500">{t('device.patternHint')}</span>
        <span className="fs-14 font-semibold text-ink" dir="ltr" data-testid="pattern-text">{patternText(dots) || '—'}</span>
        <button type="button" className="btn btn-ghost h-8 self-start" disabled={dots.length === 0} onClick={() => onChange([])}>
          <Eraser size={14} />
          {t('device.patternClear')}
        </button>
      </div>
    </div>
  );
}
