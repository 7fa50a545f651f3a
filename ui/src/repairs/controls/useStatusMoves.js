// The requests that move a repair on, one sequence at a time: `busy` while
// one runs. Each reports every repair the server answered to onChange, and
// tells the user the new status or why it was refused.
import { useState } from 'react';
import { useI18n } from '../../lib/i18n.js';
import { apiRequest, errorText } from '../../lib/api.js';
import { notify } from '../../widgets/notify.jsx';
import { statusBody } from '../rules/index.js';

export function useStatusMoves(repair, onChange, { beforeRun } = {}) {
  const { t } = useI18n();
  const [busy, setBusy] = useState(false);
  const path = `/repairs/${repair.id}`;
  const report = (updated) => onChange?.(updated);

  const changeStatus = async (status, reason) => {
    try {
      const updated = await apiRequest(`${path}/status`, { method: 'POST', body: statusBody(status, reason) });
      report(updated);
      notify(`${repair.reference} → ${t(`status.${status}`)}`);
    } catch (err) {
      notify(errorText(err), 'err');
    }
  };

  const running = (work) => async (...args) => {
    beforeRun?.();
    setBusy(true);
    try {
      await work(...args);
    } finally {
      setBusy(false);
    }
  };

  return {
    busy,
    goTo: running(changeStatus),
    // The customer paid the whole price: record it, but hand the device back
    // even if that step is refused (a locked, already paid repair refuses it).
    pickupFull: running(async () => {
      try {
        report(await apiRequest(`${path}/paid`, { method: 'POST', body: { paid: repair.price } }));
      } catch {
        // Ignored on purpose.
      }
      await changeStatus('PICKED_UP');
    }),
    // Cash handed over now is a payment added to what was already paid; the
    // device goes back only once it is recorded.
    pickupReceived: running(async (amount) => {
      try {
        report(await apiRequest(`${path}/payments`, { method: 'POST', body: { amount } }));
      } catch (err) {
        notify(errorText(err), 'err');
        return;
      }
      await changeStatus('PICKED_UP');
    }),
    pickupWithoutPayment: running(() => changeStatus('PICKED_UP')),
  };
}
