// One chip per technician of the shop, after a chip for all of them; value is
// the chosen name, the empty name standing for every technician, and
// onChange(name) hears a press.
import { Wrench } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { Chip } from './Chip.jsx';

export function TechnicianChips({ technicians, value, onChange }) {
  const { t } = useI18n();
  return (
    <>
      {['', ...technicians].map((name) => (
        <Chip key={name || '*'} active={value === name} onClick={() => onChange(name)}>
          <Wrench size={12} />
          {name || t('repair.allTechnicians')}
        </Chip>
      ))}
    </>
  );
}
