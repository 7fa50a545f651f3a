import { Phone } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';

export function telAddress(phone) {
  return `tel:${String(phone ?? '').replace(/[^0-9+]/g, '')}`;
}

// Shown only when the phone holds digits; pressing it does not open the row.
export function CallButton({ phone }) {
  const { t } = useI18n();
  if (!/\d/.test(String(phone ?? ''))) return null;
  return (
    <a
      href={telAddress(phone)}
      title={t('repair.call')}
      aria-label={t('repair.call')}
      onClick={(e) => e.stopPropagation()}
      className="inline-flex size-8 shrink-0 items-center justify-center rounded-full bg-green-500 text-white hover:bg-green-600"
    >
      <Phone size={15} />
    </a>
  );
}
