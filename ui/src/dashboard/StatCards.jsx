// The dashboard's five figure cards for one dashboard document: deposited,
// completed, in the workshop, not repaired and the period's balance.
// Props: doc (the reply of GET /store/dashboard), comparison (the translated
// "vs yesterday" / "vs previous period" text).
// Grid, by the width of the content beside the sidebar (the dashboard's
// container), not the window's: 1 column, 2 from 560 px, 4 from 880 px with
// the balance on a row of its own, and from 1400 px one row where the balance
// is 1.8 times as wide.
import { CircleCheck, CircleX, Smartphone, Wrench } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { Num } from '../widgets/Num.jsx';
import { MiniBars } from '../charts/index.js';
import { diffLine, lastMargins, marginDeltaText } from './dashboardRules.js';

const GREEN = 'text-emerald-600';
const RED = 'text-red-600';

const TILES = {
  green: 'bg-emerald-50 text-emerald-600',
  blue: 'bg-brand-soft text-brand',
  red: 'bg-red-50 text-red-600',
};

function DiffLine({ value, inverted = false, comparison }) {
  const d = diffLine(value, { inverted });
  return (
    <p data-testid="diff" data-good={String(d.good)} className="fs-12 mt-2">
      <span className={`font-semibold ${d.good ? GREEN : RED}`}>{d.arrow} <Num>{d.text}</Num></span>
      {' '}
      <span className="text-slate-400">{comparison}</span>
    </p>
  );
}

function FigureCard({ testId, title, value, icon: Icon, tone, children }) {
  const { num } = useI18n();
  return (
    <div data-testid={testId} className="card flex flex-col p-4">
      <div className="flex items-start justify-between gap-3">
        <span className="fs-13 font-medium text-slate-500">{title}</span>
        <span className={`flex size-10 shrink-0 items-center justify-center rounded-xl ${TILES[tone]}`}>
          <Icon size={20} />
        </span>
      </div>
      <div className="mt-1 text-[28px] font-bold leading-tight text-ink" data-testid="figure"><Num>{num(value)}</Num></div>
      {children}
    </div>
  );
}

function Figure({ label, value, className = 'text-ink' }) {
  return (
    <div className="min-w-0">
      <div className="fs-11 font-semibold uppercase tracking-wide text-slate-500">{label}</div>
      <div className={`mt-0.5 text-lg font-bold ${className}`}><Num>{value}</Num></div>
    </div>
  );
}

function BalanceCard({ doc, comparison }) {
  const { t, money } = useI18n();
  const totals = doc.totals ?? {};
  const delta = marginDeltaText(doc.deltas?.margin ?? null);
  return (
    <div
      data-testid="card-balance"
      className="card flex flex-col p-4 @min-[560px]:col-span-2 @min-[880px]:col-span-4 @min-[1400px]:col-span-1"
    >
      <span className="fs-13 font-medium text-slate-500">{t('store.dayBalance')}</span>
      <div className="mt-2 flex items-end justify-between gap-4">
        <div className="grid flex-1 grid-cols-3 gap-3">
          <Figure label={t('store.revenue')} value={money(totals.revenue)} />
          <Figure label={t('store.partsCost')} value={money((totals.partsCost ?? 0) + (totals.otherCost ?? 0))} />
          <Figure label={t('store.profit')} value={money(totals.margin)} className={GREEN} />
        </div>
        <div className="hidden shrink-0 flex-col items-end gap-1 @min-[560px]:flex">
          <MiniBars values={lastMargins(doc.days)} />
          {delta !== null && (
            <span data-testid="margin-delta" className={`fs-11 font-semibold ${GREEN}`}>
              <Num>{delta}</Num> {comparison}
            </span>
          )}
        </div>
      </div>
      <p className="fs-12 mt-3 border-t border-slate-100 pt-2 text-slate-500" data-testid="collected">
        {t('store.collected')} : <Num className="font-semibold text-ink">{money(totals.collected)}</Num>
      </p>
    </div>
  );
}

export function StatCards({ doc, comparison }) {
  const { t, num } = useI18n();
  const totals = doc.totals ?? {};
  const diffs = doc.diffs ?? {};
  const snapshot = doc.snapshot ?? {};
  return (
    <div data-testid="stat-cards" className="grid grid-cols-1 gap-4 @min-[560px]:grid-cols-2 @min-[880px]:grid-cols-4 @min-[1400px]:grid-cols-[1fr_1fr_1fr_1fr_1.8fr]">
      <FigureCard testId="card-deposited" title={t('store.totalRepairs')} value={totals.deposited} icon={Smartphone} tone="green">
        <DiffLine value={diffs.deposited} comparison={comparison} />
      </FigureCard>
      <FigureCard testId="card-completed" title={t('store.finished')} value={totals.completed} icon={CircleCheck} tone="green">
        <DiffLine value={diffs.completed} comparison={comparison} />
      </FigureCard>
      <FigureCard testId="card-open" title={t('store.inProgress')} value={snapshot.open} icon={Wrench} tone="blue">
        <p className="fs-12 mt-2 font-medium text-brand" data-testid="ready">
          <Num>{num(snapshot.ready)}</Num> {t('store.readyPickup').toLowerCase()}
        </p>
      </FigureCard>
      <FigureCard testId="card-notRepaired" title={t('store.notRepaired')} value={totals.notRepaired} icon={CircleX} tone="red">
        <DiffLine value={diffs.notRepaired} inverted comparison={comparison} />
      </FigureCard>
      <BalanceCard doc={doc} comparison={comparison} />
    </div>
  );
}
