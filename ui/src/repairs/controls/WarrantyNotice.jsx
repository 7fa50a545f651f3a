// The intake's heads-up: the customer's phone already has a repair of the
// same model under warranty. Props: phone, model (as typed), onOpen(id).
// Asks for that customer's repairs (the route the customer's page reads)
// once the typing settles; says nothing while it does not know, or when
// they cannot be read.
import { useEffect, useState } from 'react';
import { ShieldCheck } from 'lucide-react';
import { useI18n } from '../../lib/i18n.js';
import { apiRequest } from '../../lib/api.js';
import { useDebounced } from '../../lib/useDebounced.js';
import { dayTime, storedPhone, warrantyMatch } from '../rules/index.js';
import { customerRepairsPath } from '../../shared/customerKey.js';

export function WarrantyNotice({ phone, model, onOpen }) {
  const { t, date } = useI18n();
  const asked = useDebounced(`${storedPhone(phone)}\n${String(model ?? '').trim()}`, 400);
  const [match, setMatch] = useState(null);
  useEffect(() => {
    const [wantedPhone, wantedModel] = asked.split('\n');
    setMatch(null);
    if (wantedPhone.length < 3 || !wantedModel) return undefined;
    let live = true;
    apiRequest(customerRepairsPath(wantedPhone))
      .then((reply) => { if (live) setMatch(warrantyMatch(reply?.items, wantedPhone, wantedModel)); })
      .catch(() => {});
    return () => { live = false; };
  }, [asked]);
  if (!match) return null;
  return (
    <div className="flex flex-wrap items-center gap-3 rounded-xl border border-emerald-200 bg-emerald-50 px-4 py-3 sm:col-span-2"
      role="status" data-testid="warranty-notice">
      <ShieldCheck size={18} className="shrink-0 text-emerald-600" />
      <span className="fs-13 flex-1 text-emerald-800">
        {t('device.warrantyNotice', { model: match.deviceModel, date: date(dayTime(match.warrantyUntil)), ref: match.reference })}
      </span>
      <button type="button" className="btn btn-soft h-8" onClick={() => onOpen(match.id)}>{t('device.warrantyOpen')}</button>
    </div>
  );
}
