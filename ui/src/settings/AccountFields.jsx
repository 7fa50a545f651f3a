// The two fields that reach a shop's online account: the service's address
// and the pairing code its console gives. The code is sent as typed (spaces,
// dashes and lower case included): the program reads it as the same code.
// Props: address, code, onChange({ address, code }), disabled, idPrefix
// (the fields' ids, unique on the page).
import { useI18n } from '../lib/i18n.js';

export function AccountFields({ address, code, onChange, disabled = false, idPrefix = 'cloud' }) {
  const { t } = useI18n();
  return (
    <div className="grid gap-4">
      <div>
        <label className="label" htmlFor={`${idPrefix}-address`}>{t('cloud.address')}</label>
        <input
          id={`${idPrefix}-address`}
          name="address"
          className="input"
          dir="ltr"
          inputMode="url"
          autoComplete="off"
          spellCheck={false}
          maxLength={200}
          disabled={disabled}
          value={address}
          onChange={(e) => onChange({ address: e.target.value, code })}
        />
      </div>
      <div>
        <label className="label" htmlFor={`${idPrefix}-code`}>{t('cloud.code')}</label>
        <input
          id={`${idPrefix}-code`}
          name="code"
          className="input font-mono tracking-widest placeholder:text-slate-400"
          dir="ltr"
          autoComplete="one-time-code"
          autoCapitalize="characters"
          spellCheck={false}
          maxLength={32}
          placeholder={t('cloud.codeExample')}
          disabled={disabled}
          value={code}
          onChange={(e) => onChange({ address, code: e.target.value })}
        />
        <p className="fs-12 mt-1.5 text-slate-500">{t('cloud.codeHelp')}</p>
      </div>
    </div>
  );
}
