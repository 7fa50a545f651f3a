// Who takes the device: one toggle per technician of the shop profile, or a
// free text of at most 40 characters when the shop lists none.
// Props: technicians (list of names), value (text), onChange(name), required.
import { Wrench } from 'lucide-react';
import { useI18n } from '../../lib/i18n.js';

// The server matches names without regard to case or surrounding spaces.
const sameName = (a, b) => String(a ?? '').trim().toLowerCase() === String(b ?? '').trim().toLowerCase();

export function TechnicianPicker({ technicians, value, onChange, required = false }) {
  const { t } = useI18n();
  const list = Array.isArray(technicians) ? technicians : [];
  if (list.length === 0) {
    return (
      <input
        className="input"
        name="technicianName"
        maxLength={40}
        required={required}
        placeholder={t('repair.technicianPh')}
        value={value ?? ''}
        onChange={(e) => onChange(e.target.value)}
      />
    );
  }
  return (
    <div className="flex flex-wrap gap-2" role="group" aria-label={t('repair.technician')}>
      {list.map((name) => {
        const chosen = sameName(name, value);
        return (
          <button
            key={name}
            type="button"
            aria-pressed={chosen}
            onClick={() => onChange(name)}
            className={`chip h-10 border px-4 ${chosen
              ? 'border-brand bg-brand text-white'
              : 'border-slate-200 bg-white text-slate-700 hover:bg-slate-50'}`}
          >
            <Wrench size={14} />
            {name}
          </button>
        );
      })}
    </div>
  );
}
