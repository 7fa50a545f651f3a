// The state of one intake: the form, its problems, the request that creates
// the repair and the repair it created. submit(focusProblem) checks the form
// first and hands the first wrong field to focusProblem; startOver() empties
// the form for the next device.
import { useEffect, useState } from 'react';
import { apiRequest } from '../../lib/api.js';
import { useI18n } from '../../lib/i18n.js';
import { notify } from '../../widgets/notify.jsx';
import { emptyForm, intakeBody, intakeProblems, pickedTechnician } from './intakeForm.js';

export function useIntake(lists, customerLanguage, onCreated) {
  const { t } = useI18n();
  const [form, setForm] = useState(() => emptyForm());
  const [sending, setSending] = useState(false);
  const [error, setError] = useState(null);
  const [problems, setProblems] = useState({});
  const [result, setResult] = useState(null);

  // The lists arrive after the dialog opens: choose the lone technician then.
  useEffect(() => {
    if (!lists.loaded) return;
    setForm((f) => ({ ...f, technicianName: pickedTechnician(lists.technicians, f.technicianName) }));
  }, [lists.loaded]); // only the arrival matters: the lists are read once per opening

  // Editing a field takes its message away; the others stay until sent again.
  const change = (key, value) => {
    setProblems((p) => {
      if (!(key in p)) return p;
      const { [key]: _, ...rest } = p;
      return rest;
    });
    setForm((f) => ({ ...f, [key]: value }));
  };

  async function submit(focusProblem) {
    if (sending) return;
    const found = intakeProblems(form);
    setProblems(found);
    const first = Object.keys(found)[0];
    if (first) {
      focusProblem(first);
      return;
    }
    setError(null);
    setSending(true);
    let repair;
    try {
      repair = await apiRequest('/repairs', { method: 'POST', body: { ...intakeBody(form), customerLanguage } });
    } catch (err) {
      setError(err);
      return;
    } finally {
      setSending(false);
    }
    notify(t('repair.created_ok', { ref: repair?.reference ?? '' }));
    setResult(repair);
    onCreated?.(repair);
  }

  function startOver() {
    setForm(emptyForm(lists.technicians));
    setResult(null);
    setError(null);
    setProblems({});
  }

  return { form, change, problems, sending, error, result, submit, startOver };
}
