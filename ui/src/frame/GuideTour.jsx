import { useState } from 'react';
import { ArrowLeft, ArrowRight, ChartColumn, Check, Cloud, LayoutDashboard, Plus, Wrench } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { Num } from '../widgets/Num.jsx';

const SLIDES = [
  { icon: LayoutDashboard, title: 'soft.g1t', body: 'soft.g1b' },
  { icon: Wrench, title: 'soft.g2t', body: 'soft.g2b' },
  { icon: Plus, title: 'soft.g3t', body: 'soft.g3b' },
  { icon: ChartColumn, title: 'soft.g4t', body: 'soft.g4b' },
  // Where the data go is said as it is on this PC: sent to the shop's
  // account only once connected, else kept here, with the way to connect.
  { icon: Cloud, title: 'soft.g5t', body: 'cloud.guideLocal', connectedBody: 'cloud.guideSent', toSettings: true },
];

// connected: the PC sends to the shop's online account. onFinish(page):
// the guide is done; page, when given, is where the frame should open.
export function GuideTour({ onFinish, connected = false }) {
  const { t } = useI18n();
  const [i, setI] = useState(0);
  const slide = SLIDES[i];
  const Icon = slide.icon;
  const last = i === SLIDES.length - 1;
  return (
    <div className="w-full max-w-lg rounded-3xl bg-white p-8 shadow-pop" data-testid="guide">
      <div className="mb-6 flex gap-1.5">
        {SLIDES.map((_, j) => (
          <span key={j} className={`h-1.5 flex-1 rounded-full ${j <= i ? 'bg-brand' : 'bg-slate-200'}`} data-filled={j <= i} />
        ))}
      </div>
      <span className="mb-5 flex size-16 items-center justify-center rounded-2xl bg-brand-soft text-brand"><Icon size={32} /></span>
      <p className="fs-12 font-semibold uppercase tracking-wide text-brand" data-testid="guide-step">
        {t('soft.guideStep')} <Num>{i + 1} / {SLIDES.length}</Num>
      </p>
      <h2 className="mt-1 text-2xl font-bold text-ink">{t(slide.title)}</h2>
      <p className="fs-14 mt-2 min-h-16 leading-relaxed text-slate-600" data-testid="guide-body">
        {t(connected && slide.connectedBody ? slide.connectedBody : slide.body)}
      </p>
      {slide.toSettings && !connected && (
        <a
          href="#/parametres"
          className="fs-13 mt-2 inline-block font-semibold text-brand hover:underline"
          onClick={(e) => { e.preventDefault(); onFinish('parametres'); }}
        >
          {t('cloud.openCard')}
        </a>
      )}
      <div className="mt-8 flex items-center gap-2">
        <button type="button" className="btn btn-ghost border-0 text-slate-500" onClick={() => onFinish()}>{t('soft.guideSkip')}</button>
        <div className="ms-auto flex gap-2">
          {i > 0 && (
            <button type="button" className="btn btn-ghost" onClick={() => setI(i - 1)}>
              <ArrowLeft size={16} className="rtl:-scale-x-100" />{t('soft.guidePrev')}
            </button>
          )}
          {last ? (
            <button type="button" className="btn btn-primary" onClick={() => onFinish()}><Check size={16} />{t('soft.guideDone')}</button>
          ) : (
            <button type="button" className="btn btn-primary" onClick={() => setI(i + 1)}>
              {t('soft.guideNext')}<ArrowRight size={16} className="rtl:-scale-x-100" />
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
