// The page "clients": the customer directory (GET /store/customers), 25 rows
// a page, searched by name or phone. Typing goes back to page 1 at once; the
// text itself is sent 300 ms after the last key. A row opens the customer's
// page ("#/clients/" + the customer's key), which this screen shows in place
// of the directory while the address names a customer. A reference a
// barcode scanner types into the search opens that repair's drawer.
import { useEffect, useState } from 'react';
import { User } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { useResource } from '../lib/useResource.js';
import { useDebounced } from '../lib/useDebounced.js';
import { PageHeader } from '../widgets/PageHeader.jsx';
import { SearchBox } from '../widgets/SearchBox.jsx';
import { Pager } from '../widgets/Pager.jsx';
import { LoadedRows } from '../widgets/Loaded.jsx';
import { Num } from '../widgets/Num.jsx';
import { phoneText } from '../shared/phone.js';
import { pressable } from '../widgets/pressable.js';
import { customerHash, customerKey, customerKeyFromHash } from '../shared/customerKey.js';
import { CustomerPage } from './CustomerPage.jsx';
import { RepairDrawer } from '../repairs/drawer/index.js';
import { openScanned } from '../repairs/scan/index.js';

const PAGE_SIZE = 25;
const COLUMNS = [
  ['repair.customer', false], ['common.phone', false], ['store.repairsCount', true], ['store.lastRepair', false],
];

function CustomerRow({ customer: c }) {
  const { t, num, date } = useI18n();
  const key = customerKey(c);
  const open = () => { if (key) window.location.hash = customerHash(key); };
  return (
    <tr data-testid="customer-row" {...pressable(open)} className="cursor-pointer border-t border-slate-100 hover:bg-slate-50">
      <td className="td">
        <span className="flex items-center gap-2.5">
          <span className="flex size-8 shrink-0 items-center justify-center rounded-full bg-slate-100 text-slate-500">
            <User size={15} />
          </span>
          <span className={c.name ? 'font-medium text-ink' : 'text-slate-500'}>{c.name || t('repair.anonymous')}</span>
        </span>
      </td>
      <td className="td text-slate-600"><Num>{phoneText(c.phone)}</Num></td>
      <td className="td text-end font-bold text-ink"><Num>{num(c.repairs)}</Num></td>
      <td className="td text-slate-600"><Num>{c.last ? date(c.last) : '—'}</Num></td>
    </tr>
  );
}

function Body({ resource }) {
  return (
    <LoadedRows resource={resource} columns={COLUMNS.length}>
      {(items) => items.map((c, i) => <CustomerRow key={`${c.phone}|${c.name}|${i}`} customer={c} />)}
    </LoadedRows>
  );
}

// The customer the address names, following it however it changes.
function useCustomerInAddress() {
  const [key, setKey] = useState(() => customerKeyFromHash(window.location.hash));
  useEffect(() => {
    const onHash = () => setKey(customerKeyFromHash(window.location.hash));
    window.addEventListener('hashchange', onHash);
    return () => window.removeEventListener('hashchange', onHash);
  }, []);
  return key;
}

export function CustomersScreen() {
  const key = useCustomerInAddress();
  if (key) return <CustomerPage key={key} customerKey={key} />;
  return <CustomerDirectory />;
}

function CustomerDirectory() {
  const { t } = useI18n();
  const [text, setText] = useState('');
  const [page, setPage] = useState(1);
  const q = useDebounced(text, 300);
  const resource = useResource('/store/customers', { q, page, pageSize: PAGE_SIZE });
  const { data, reload } = resource;
  const [openId, setOpenId] = useState(null);

  const onType = (value) => {
    setText(value);
    setPage(1);
  };

  return (
    <div data-page="clients">
      <PageHeader title={t('store.customersTitle')} subtitle={t('store.customersSub')} />
      <section className="card overflow-hidden">
        <div className="p-4">
          <SearchBox
            value={text}
            onChange={onType}
            onScan={(scanned) => openScanned(scanned, { open: setOpenId, clear: () => onType('') })}
            className="max-w-[28rem]"
          />
        </div>
        <div className="overflow-x-auto">
          <table className="w-full min-w-[720px]">
            <thead className="bg-slate-50/70">
              <tr>
                {COLUMNS.map(([key, end]) => <th key={key} className={`th ${end ? 'text-end' : ''}`}>{t(key)}</th>)}
              </tr>
            </thead>
            <Body resource={resource} />
          </table>
        </div>
        {data && <Pager page={data.page} pageSize={data.pageSize} total={data.total} onPage={setPage} />}
      </section>
      {/* A repair's changes alter the directory's counts and dates: reload it. */}
      <RepairDrawer id={openId} onClose={() => setOpenId(null)} onChange={reload} onDeleted={reload} />
    </div>
  );
}
