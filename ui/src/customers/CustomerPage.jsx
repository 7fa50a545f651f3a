// One customer (the page "#/clients/" + key): name, phone with the call and
// message buttons, the totals paid and owed, and every repair of the
// customer, newest first, each opening the repair drawer. Props: customerKey
// (the directory's key: the phone, or "name:" and the name), inPanel (shown
// in a side panel over another screen, the intake dialog: no way back to the
// directory, and the repairs open nothing there).
import { useState } from 'react';
import { ArrowLeft, MessageCircle, MessageSquareText, User } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { useResource } from '../lib/useResource.js';
import { Loaded } from '../widgets/Loaded.jsx';
import { Num } from '../widgets/Num.jsx';
import { CallButton } from '../widgets/CallButton.jsx';
import { StatusBadge } from '../widgets/StatusBadge.jsx';
import { Tile } from '../widgets/Tile.jsx';
import { pressable } from '../widgets/pressable.js';
import { RepairDrawer } from '../repairs/drawer/index.js';
import { firstIssue } from '../repairs/rules/index.js';
import { internationalPhone, phoneText } from '../shared/phone.js';
import { customerRepairsPath } from '../shared/customerKey.js';

const COLUMNS = [['repair.ref'], ['common.date'], ['repair.model'], ['repair.issue'], ['repair.status'], ['repair.remainingShort', true]];

// Links that open a conversation (no text: the shop writes it).
function MessageButtons({ phone }) {
  const { t } = useI18n();
  const intl = internationalPhone(phone);
  if (!intl) return null;
  const look = 'inline-flex size-8 shrink-0 items-center justify-center rounded-full text-white';
  return (
    <>
      <a href={`https://wa.me/${intl}`} target="_blank" rel="noopener noreferrer" data-testid="customer-whatsapp"
        title={`${t('customer.message')} — ${t('notify.channel.whatsapp')}`} aria-label={t('notify.channel.whatsapp')}
        className={`${look} bg-green-600 hover:bg-green-700`}>
        <MessageCircle size={15} />
      </a>
      <a href={`sms:+${intl}`} target="_blank" rel="noopener noreferrer" data-testid="customer-sms"
        title={`${t('customer.message')} — ${t('notify.channel.sms')}`} aria-label={t('notify.channel.sms')}
        className={`${look} bg-brand hover:bg-brand-dark`}>
        <MessageSquareText size={15} />
      </a>
    </>
  );
}

export function CustomerPage({ customerKey, inPanel = false }) {
  const { t, money, date } = useI18n();
  const resource = useResource(customerRepairsPath(customerKey));
  const { data, loading, reload } = resource;
  const [openId, setOpenId] = useState(null);
  const items = data?.items ?? [];
  const latest = items[0];
  const phone = latest?.customer?.phone ?? (customerKey.startsWith('name:') ? '' : customerKey);
  const name = items.map((r) => r.customer?.name).find(Boolean)
    ?? (customerKey.startsWith('name:') ? customerKey.slice(5) : '');

  const body = (
    <Loaded
      resource={resource}
      isEmpty={() => items.length === 0}
      empty={<p className="fs-13 py-12 text-center text-slate-500" data-testid="customer-empty">{t('customer.notFound')}</p>}
    >
      {() => (
        <div className="overflow-x-auto">
          <table className={`w-full ${inPanel ? '' : 'min-w-[720px]'}`}>
            <thead className="bg-slate-50/70">
              <tr>{COLUMNS.map(([key, end]) => <th key={key} className={`th ${end ? 'text-end' : ''}`}>{t(key)}</th>)}</tr>
            </thead>
            <tbody className={loading ? 'opacity-50' : ''}>
              {items.map((r) => (
                <tr key={r.id} data-testid="customer-repair" data-id={r.id} {...(inPanel ? {} : pressable(() => setOpenId(r.id)))}
                  className={`border-t border-slate-100 ${inPanel ? '' : 'cursor-pointer hover:bg-slate-50'}`}>
                  <td className="td font-bold text-ink"><Num>#{r.reference}</Num></td>
                  <td className="td text-slate-600"><Num>{date(r.createdAt)}</Num></td>
                  <td className="td font-medium"><span dir="auto">{r.deviceModel}</span></td>
                  <td className="td"><span dir="auto" className="block max-w-[200px] truncate">{firstIssue(r)}</span></td>
                  <td className="td"><StatusBadge status={r.status} /></td>
                  <td className="td text-end" data-testid="customer-repair-left">
                    {r.status !== 'NOT_REPAIRED' && r.balance > 0 ? <Num className="font-semibold text-amber-700">{money(r.balance)}</Num> : <span className="text-slate-400">—</span>}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      )}
    </Loaded>
  );

  return (
    <div data-page="client" data-testid="customer-page">
      {!inPanel && (
        <a href="#/clients" className="fs-13 mb-4 inline-flex items-center gap-1.5 font-semibold text-brand hover:underline">
          <ArrowLeft size={15} className="rtl:rotate-180" />
          {t('customer.back')}
        </a>
      )}
      <section className="card mb-4 p-5">
        <div className="flex flex-wrap items-center gap-4">
          <span className="flex size-12 shrink-0 items-center justify-center rounded-full bg-slate-100 text-slate-500"><User size={22} /></span>
          <div className="min-w-0 flex-1">
            <h1 dir="auto" className="truncate text-xl font-bold text-ink" data-testid="customer-name">{name || t('repair.anonymous')}</h1>
            <div className="mt-1 flex items-center gap-2 whitespace-nowrap text-slate-600">
              <span data-testid="customer-phone"><Num>{phone ? phoneText(phone) : '—'}</Num></span>
              <CallButton phone={phone} />
              <MessageButtons phone={phone} />
            </div>
          </div>
          <div className={`grid grid-cols-3 gap-2 ${inPanel ? 'w-full' : 'w-full md:w-auto'}`}>
            <Tile label={t('customer.repairs')} testId="customer-count"><Num>{items.length}</Num></Tile>
            <Tile label={t('customer.spent')} tone="text-green-700" testId="customer-spent"><Num>{money(data?.spent ?? 0)}</Num></Tile>
            <Tile label={t('customer.owed')} tone={(data?.owed ?? 0) > 0 ? 'text-amber-700' : 'text-ink'} testId="customer-owed"><Num>{money(data?.owed ?? 0)}</Num></Tile>
          </div>
        </div>
      </section>
      <section className="card overflow-hidden">{body}</section>
      {!inPanel && <RepairDrawer id={openId} onClose={() => setOpenId(null)} onChange={reload} onDeleted={reload} />}
    </div>
  );
}
