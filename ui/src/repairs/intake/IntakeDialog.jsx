// The new-repair dialog: the intake form, then a result view with the new
// reference and the deposit ticket. Props: open, onClose(), onCreated(repair)
// (runs once the server has created the repair).
// Each opening mounts a fresh session, so the form, result and error start
// empty and the shop's lists are read again.
import { useState } from 'react';
import { useI18n } from '../../lib/i18n.js';
import { useShopLists } from '../rules/index.js';
import { IntakeForm } from './IntakeForm.jsx';
import { IntakeResult } from './IntakeResult.jsx';
import { useIntake } from './useIntake.js';

export function IntakeDialog({ open, onClose, onCreated }) {
  if (!open) return null;
  return <IntakeSession onClose={onClose} onCreated={onCreated} />;
}

// One opening: the form until the repair is created, then its result.
function IntakeSession({ onClose, onCreated }) {
  const { lang } = useI18n();
  const lists = useShopLists();
  // Messages to the customer go in this language; the interface's by default.
  const [customerLanguage, setCustomerLanguage] = useState(lang);
  const intake = useIntake(lists, customerLanguage, onCreated);
  if (intake.result) {
    return <IntakeResult repair={intake.result} lists={lists} onAgain={intake.startOver} onClose={onClose} />;
  }
  return (
    <IntakeForm
      intake={intake}
      lists={lists}
      customerLanguage={customerLanguage}
      onCustomerLanguage={setCustomerLanguage}
      onClose={onClose}
    />
  );
}
