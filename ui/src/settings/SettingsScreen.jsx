import { useState } from 'react';
import { useI18n } from '../lib/i18n.js';
import { PageHeader } from '../widgets/PageHeader.jsx';
import { ProfileCard } from './ProfileCard.jsx';
import { SoftwareColumn } from './SoftwareColumn.jsx';

export function SettingsScreen() {
  const { t } = useI18n();
  // A restore replaces the shop's profile too: the form is built afresh from it.
  const [generation, setGeneration] = useState(0);
  return (
    <div data-page="parametres">
      <PageHeader title={t('store.settingsTitle')} subtitle={t('store.settingsSub')} />
      <div className="grid gap-6 min-[1280px]:grid-cols-[minmax(0,1fr)_380px]">
        <ProfileCard key={generation} />
        <SoftwareColumn onRestored={() => setGeneration((n) => n + 1)} />
      </div>
    </div>
  );
}
