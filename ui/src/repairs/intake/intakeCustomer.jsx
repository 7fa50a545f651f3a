// The intake dialog's customer extras. CustomerLanguagePicker: the language
// messages to the customer are written in. KnownCustomerNotice: when the
// phone typed belongs to a customer with a repair still in the shop or money
// owed, a line says so, with a link that shows the customer's page in a side
// panel over the dialog (the form stays as typed).
import { useEffect, useState } from 'react';
import { createPortal } from 'react-dom';
import { Info } from 'lucide-react';
import { CloseButton, Drawer } from '../../widgets/Drawer.jsx';
import { useI18n } from '../../lib/i18n.js';
import { apiRequest } from '../../lib/api.js';
import { useDebounced } from '../../lib/useDebounced.js';
import { useCustomerPanel } from '../../shared/CustomerPanel.js';
import { customerNotice } from '../rules/index.js';
import { internationalPhone } from '../../shared/phone.js';
import { customerRepairsPath } from '../../shared/customerKey.js';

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

export function KnownCustomerNotice({ phone }) {
  const { t, money } = useI18n();
  const CustomerPage = useCustomerPanel();
  const typed = useDebounced(String(phone ?? '').trim(), 400);
  const [notice, setNotice] = useState(null);
  const [shown, setShown] = useState(null);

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
      {CustomerPage && (
        <button type="button" onClick={() => setShown(typed)} className="font-semibold text-brand hover:underline">
          {t('customer.noticeLink')}
        </button>
      )}
      {/* Above the dialog it was opened from, outside its form. */}
      {shown && createPortal(
        <Drawer open onClose={() => setShown(null)} label={t('customer.noticeLink')} layer="z-[60]">
          <div className="flex justify-end px-5 pt-4"><CloseButton /></div>
          <div className="px-5 pb-5"><CustomerPage customerKey={shown} inPanel /></div>
        </Drawer>,
        document.body,
      )}
    </div>
  );
}
