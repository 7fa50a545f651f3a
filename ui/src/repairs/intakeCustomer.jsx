// The intake dialog's customer extras. CustomerLanguagePicker: the language
// messages to the customer are written in. KnownCustomerNotice: when the
// phone typed belongs to a customer with a repair still in the shop or money
// owed, a line says so, with a link to the customer's page (following it
// leaves the dialog: onLeave).
import { useEffect, useState } from 'react';
import { Info } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { apiRequest } from '../lib/api.js';
import { useDebounced } from '../lib/useDebounced.js';
import { customerHash, customerNotice, customerRepairsPath, internationalPhone } from './notifyRules.js';

export function CustomerLanguagePicker({ value, onChange }) {
  const { t } = useI18n();
  return (
    <div className="sm:col-span-2" data-testid="customer-language">
      <span className="label">{t('notify.customerLanguage')}</span>
      <div className="mt-1.5 flex gap-2">
        {['fr', 'ar'].map((l) => (
          <button key={l} type="button" data-lang={l} aria-pressed={value === l} onClick={() => onChange(l)}
            className={`chip cursor-pointer border ${value === l ? 'border-transparent bg-brand text-white' : 'border-slate-200 bg-white text-slate-600 hover:bg-slate-50'}`}>
            {t(`notify.templateLanguage.${l}`)}
          </button>
        ))}
      </div>
    </div>
  );
}

export function KnownCustomerNotice({ phone, onLeave }) {
  const { t, money } = useI18n();
  const typed = useDebounced(String(phone ?? '').trim(), 400);
  const [notice, setNotice] = useState(null);

  useEffect(() => {
    // Only a whole number: a few digits typed would match someone else.
    if (internationalPhone(typed) === null) {
      setNotice(null);
      return undefined;
    }
    let live = true;
    apiRequest(customerRepairsPath(typed))
      .then((reply) => { if (live) setNotice(customerNotice(reply) && { ...customerNotice(reply), key: typed }); })
      .catch(() => { if (live) setNotice(null); });
    return () => { live = false; };
  }, [typed]);

  if (!notice || notice.key !== typed) return null;
  return (
    <div role="status" data-testid="known-customer" className="sm:col-span-2 flex flex-wrap items-center gap-x-2 gap-y-1 rounded-xl bg-amber-50 px-3 py-2 fs-13 text-amber-800">
      <Info size={15} className="shrink-0" />
      {notice.inShop > 0 && <span>{t('customer.noticeInShop', { n: notice.inShop })}</span>}
      {notice.owed > 0 && <span>{t('customer.noticeOwed', { amount: money(notice.owed) })}</span>}
      <a href={customerHash(typed)} onClick={() => onLeave?.()} className="font-semibold text-brand hover:underline">
        {t('customer.noticeLink')}
      </a>
    </div>
  );
}
