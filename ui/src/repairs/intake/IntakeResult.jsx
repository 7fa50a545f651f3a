// What the intake shows once the repair is created: its reference, the
// deposit ticket to print, and the way to the next intake.
import { CheckCircle2, Plus, Printer } from 'lucide-react';
import { Dialog } from '../../widgets/Dialog.jsx';
import { Num } from '../../widgets/Num.jsx';
import { useI18n } from '../../lib/i18n.js';
import { useStatus } from '../../shared/StatusContext.js';
import { TicketButton } from '../print/index.js';

export function IntakeResult({ repair, lists, onAgain, onClose }) {
  const { t, lang } = useI18n();
  const { status } = useStatus();
  const shopName = status?.storeName || repair.store?.name || '';
  return (
    <Dialog open wide onClose={onClose} title={repair.reference}>
      <div className="flex flex-col items-center gap-2 py-6 text-center">
        <CheckCircle2 size={56} className="text-green-500" />
        <div className="fs-13 mt-2 text-slate-500">{t('repair.ref')}</div>
        <Num className="text-4xl font-extrabold tracking-[0.2em] text-ink">
          {repair.reference}
        </Num>
      </div>
      <div className="flex flex-wrap justify-center gap-2">
        <TicketButton
          className="btn btn-primary"
          repair={repair}
          shopName={shopName}
          lang={lang}
          options={{ showQuote: lists.showQuote, shopWarrantyDays: lists.warrantyDays }}
        >
          <Printer size={16} />
          {t('repair.print')}
        </TicketButton>
        <button type="button" className="btn btn-soft" onClick={onAgain}>
          <Plus size={16} />
          {t('store.newRepair')}
        </button>
        <button type="button" className="btn btn-ghost" onClick={onClose}>{t('common.close')}</button>
      </div>
    </Dialog>
  );
}
