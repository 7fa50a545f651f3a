// The repair history card: period, search, status and technician filters, a
// money summary over every match, one page of repairs and the CSV export.
// Props: defaultPeriod ("week" on the history page, "today" on the
// dashboard), showNewButton. A search looks through every period until a
// period chip is pressed; Enter on an exact reference opens that repair, and
// so does a reference a barcode scanner types (the field is then emptied).
// Rows open the repair drawer; changes reported by
// the drawer or a row's status control patch the loaded page in place.
import { useState } from 'react';
import { Download, Plus } from 'lucide-react';
import { useI18n } from '../../lib/i18n.js';
import { apiRequest, errorText } from '../../lib/api.js';
import { todayInShop } from '../../lib/format.js';
import { downloadCsv } from '../../lib/csv.js';
import { useResource } from '../../lib/useResource.js';
import { notify } from '../../widgets/notify.jsx';
import { Pager } from '../../widgets/Pager.jsx';
import { RepairDrawer } from '../drawer/index.js';
import { IntakeDialog } from '../intake/index.js';
import {
  exportFileName, exportQuery, exportRows, listListeners, listQuery, typedReference, useShopLists,
} from '../rules/index.js';
import { findByReference, openScanned } from '../scan/index.js';
import { ListFilters } from './ListFilters.jsx';
import { RepairTable } from './RepairTable.jsx';
import { SummaryStrip } from './SummaryStrip.jsx';
import { useListFilters } from './useListFilters.js';

// `onRepairChange(repair)` and `onRepairDeleted(id)` hear every change and
// deletion made from the list, for a host screen whose own figures depend on
// the repairs (the dashboard).
// `heading` replaces the card's title: the history page puts its own page
// title there, so one header row stands above the table instead of three.
export function RepairList({ defaultPeriod = 'week', showNewButton = true, heading, onRepairChange, onRepairDeleted }) {
  const { t } = useI18n();
  const { technicians } = useShopLists();
  const filters = useListFilters(defaultPeriod);
  const { state, rangeError } = filters;
  const resource = useResource(rangeError ? null : '/repairs', listQuery(state));
  const { data, reload, setData } = resource;
  const [openId, setOpenId] = useState(null);
  const [intakeOpen, setIntakeOpen] = useState(false);
  const [exporting, setExporting] = useState(false);

  const list = listListeners({ setData, reload, close: () => setOpenId(null) });
  const onChange = (changed) => {
    list.onChange(changed);
    onRepairChange?.(changed);
  };
  const onDeleted = (id) => {
    list.onDeleted(id);
    onRepairDeleted?.(id);
  };

  const exportCsv = async () => {
    setExporting(true);
    try {
      const reply = await apiRequest('/repairs', { query: exportQuery(state) });
      downloadCsv(exportFileName(state.period, todayInShop()), exportRows(reply?.items, t));
    } catch (err) {
      notify(errorText(err), 'err');
    } finally {
      setExporting(false);
    }
  };

  const openReference = async (value) => {
    const reference = typedReference(value);
    if (!reference) return;
    try {
      const hit = await findByReference(reference);
      if (hit) setOpenId(hit.id);
    } catch (err) {
      notify(errorText(err), 'err');
    }
  };

  const onScan = (scanned) => openScanned(scanned, { open: setOpenId, clear: () => filters.onText('') });

  return (
    <section className="card overflow-hidden" data-testid="repair-list">
      <div className="flex flex-wrap items-center justify-between gap-3 px-4 pt-4">
        {heading ?? <h2 className="fs-14 font-bold text-ink">{t('store.historyTitle')}</h2>}
        <div className="flex flex-wrap items-center gap-2">
          <button type="button" className="btn btn-ghost" data-testid="export" disabled={exporting || Boolean(rangeError)} onClick={exportCsv}>
            <Download size={16} />
            {t('common.export')}
          </button>
          {showNewButton && (
            <button type="button" className="btn btn-primary" onClick={() => setIntakeOpen(true)}>
              <Plus size={16} />
              {t('store.newRepair')}
            </button>
          )}
        </div>
      </div>

      <ListFilters filters={filters} technicians={technicians} onEnter={openReference} onScan={onScan} />

      <SummaryStrip summary={rangeError ? undefined : data?.summary} />

      <RepairTable resource={resource} onOpen={setOpenId} onChange={onChange} refused={rangeError} />

      {data && !rangeError && (
        <Pager
          page={data.page}
          pageSize={data.pageSize}
          total={data.total}
          onPage={filters.setPage}
        />
      )}

      <RepairDrawer id={openId} onClose={() => setOpenId(null)} onChange={onChange} onDeleted={onDeleted} />
      {showNewButton && <IntakeDialog open={intakeOpen} onClose={() => setIntakeOpen(false)} onCreated={reload} />}
    </section>
  );
}
