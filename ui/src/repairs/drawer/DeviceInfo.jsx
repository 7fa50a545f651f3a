// The device part of the repair panel's details: IMEI or serial, the
// unlock code (masked until asked for, and said to be erased once the
// device is handed back), the condition at drop-off and the warranty.
// Props: repair (as GET "/repairs/{id}" gives it, the one reply carrying
// the code), shopWarrantyDays.
import { useState } from 'react';
import { Eye, EyeOff, Lock, ShieldCheck, ShieldOff } from 'lucide-react';
import { useI18n } from '../../lib/i18n.js';
import { Num } from '../../widgets/Num.jsx';
import { Info } from './drawerParts.jsx';
import { dayTime, unlockErased, warrantyDays, warrantyState } from '../rules/index.js';

function UnlockCode({ repair }) {
  const { t } = useI18n();
  const [shown, setShown] = useState(false);
  const code = typeof repair.unlockCode === 'string' ? repair.unlockCode : '';
  if (unlockErased(repair)) {
    return <span className="fs-13 inline-flex items-center gap-1.5 text-slate-500" data-testid="unlock-erased"><Lock size={13} />{t('device.unlockErased')}</span>;
  }
  if (!code) return <span className="text-slate-400">{t('device.unlockNone')}</span>;
  return (
    <span className="inline-flex flex-wrap items-center gap-2">
      <span dir="ltr" className="font-mono font-semibold" data-testid="unlock-code" aria-label={shown ? undefined : t('device.masked')}>
        {shown ? code : '•'.repeat(Math.min(code.length, 12))}
      </span>
      <button type="button" className="inline-flex items-center gap-1 fs-12 font-semibold text-brand hover:underline"
        aria-pressed={shown} onClick={() => setShown((s) => !s)}>
        {shown ? <EyeOff size={13} /> : <Eye size={13} />}
        {t(shown ? 'device.hide' : 'device.show')}
      </button>
      <span className="fs-11 w-full text-slate-400">{t('device.unlockPrivate')}</span>
    </span>
  );
}

export function DeviceInfo({ repair, shopWarrantyDays }) {
  const { t, date } = useI18n();
  const condition = Array.isArray(repair.condition) ? repair.condition : [];
  const warranty = warrantyState(repair);
  const days = warrantyDays(repair, shopWarrantyDays);
  return (
    <>
      <Info label={t('device.imei')}>
        {repair.imei ? <Num><span data-testid="drawer-imei">{repair.imei}</span></Num> : '—'}
      </Info>
      <Info label={t('device.unlockCode')}><UnlockCode repair={repair} /></Info>
      <Info label={t('device.condition')} full>
        <span data-testid="drawer-condition" className="flex flex-wrap gap-1.5">
          {condition.length === 0 && !repair.conditionNote && '—'}
          {condition.map((code) => (
            <span key={code} className="chip h-6 bg-amber-50 text-amber-800">{t(`device.conditions.${code}`)}</span>
          ))}
          {repair.conditionNote && <span dir="auto" className="fs-13 w-full text-slate-600">{repair.conditionNote}</span>}
        </span>
      </Info>
      <Info label={t('device.warranty')} full>
        <span data-testid="drawer-warranty" className="inline-flex items-center gap-1.5">
          {warranty && (warranty.key === 'device.warrantyUntil'
            ? <ShieldCheck size={14} className="text-emerald-600" />
            : <ShieldOff size={14} className="text-slate-400" />)}
          {warranty
            ? <span className={warranty.key === 'device.warrantyUntil' ? 'font-semibold text-emerald-700' : 'text-slate-500'}>{t(warranty.key, { date: date(dayTime(warranty.date)) })}</span>
            : <span>{days > 0 ? t('device.warrantyTerms', { n: days }) : t('device.warrantyNone')}</span>}
        </span>
      </Info>
    </>
  );
}
