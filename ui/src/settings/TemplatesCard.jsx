// The messages sent to customers (WhatsApp or SMS, from the shop's own
// phone): one text per status worth telling and language, with the
// placeholders to insert and a preview filled with an example repair and the
// shop's own details. Props: profile (the profile document the settings
// page read). Saving sends PATCH /store/profile {"messageTemplates"};
// "default text" asks the server for its own text back (an empty text).
import { useEffect, useRef, useState } from 'react';
import { RotateCcw, Save } from 'lucide-react';
import { useI18n } from '../lib/i18n.js';
import { apiRequest, errorText } from '../lib/api.js';
import { trackingAddress } from '../lib/cloud.js';
import { useResource } from '../lib/useResource.js';
import { notify } from '../widgets/notify.jsx';
import { Card } from '../widgets/Card.jsx';
import { Chip } from '../widgets/Chip.jsx';
import { MESSAGE_STATUSES, PLACEHOLDERS, fillTemplate, previewValues } from '../repairs/rules/index.js';

const MAX_BYTES = 1000;
// The example repair's tracking code, for the preview of {suivi}.
export const PREVIEW_TRACKING_CODE = '7KQ2M9XPA4RT8WZC3NHJE';
const bytes = (text) => new TextEncoder().encode(text).length;

export function TemplatesCard({ profile }) {
  const { t } = useI18n();
  const [texts, setTexts] = useState(() => profile.messageTemplates ?? null);
  const [status, setStatus] = useState('COMPLETED');
  const [language, setLanguage] = useState('fr');
  const [saving, setSaving] = useState(false);
  const areaRef = useRef(null);
  const account = useResource('/cloud');
  const previewTracking = trackingAddress(account.error ? null : account.data, PREVIEW_TRACKING_CODE);

  useEffect(() => {
    if (profile.messageTemplates) setTexts(profile.messageTemplates);
  }, [profile]);

  const text = texts?.[status]?.[language] ?? '';
  const tooLong = bytes(text) > MAX_BYTES;
  const setText = (value) => setTexts((all) => ({ ...all, [status]: { ...all[status], [language]: value } }));

  // The placeholder goes where the cursor stands, and the cursor after it.
  const insert = (name) => {
    const area = areaRef.current;
    const at = area ? area.selectionStart : text.length;
    const end = area ? area.selectionEnd : text.length;
    const piece = `{${name}}`;
    setText(text.slice(0, at) + piece + text.slice(end));
    requestAnimationFrame(() => {
      area?.focus();
      area?.setSelectionRange(at + piece.length, at + piece.length);
    });
  };

  const send = async (templates) => {
    setSaving(true);
    try {
      const saved = await apiRequest('/store/profile', { method: 'PATCH', body: { messageTemplates: templates } });
      setTexts(saved.messageTemplates);
      notify(t('common.saved'));
    } catch (err) {
      notify(errorText(err), 'err');
    } finally {
      setSaving(false);
    }
  };

  // A server without templates (an older document) shows no card.
  if (!texts) return null;
  return (
    <Card look="roomy" testId="templates-card" title={t('notify.templatesTitle')}>
      {(
        <div className="flex flex-col gap-4">
          <p className="fs-13 text-slate-500">{t('notify.templatesHelp')}</p>
          <div className="flex flex-wrap items-center gap-2" data-testid="template-tabs">
            {MESSAGE_STATUSES.map((s) => (
              <Chip key={s} active={status === s} onClick={() => setStatus(s)}>{t(`notify.templateFor.${s}`)}</Chip>
            ))}
            <span className="mx-1 h-6 w-px bg-slate-200" role="separator" />
            {['fr', 'ar'].map((l) => (
              <Chip key={l} active={language === l} activeClass="bg-navy text-white" onClick={() => setLanguage(l)}>
                {t(`notify.templateLanguage.${l}`)}
              </Chip>
            ))}
          </div>
          <label className="label">
            {t(`notify.templateFor.${status}`)} — {t(`notify.templateLanguage.${language}`)}
            <textarea
              ref={areaRef}
              name="template"
              dir={language === 'ar' ? 'rtl' : 'ltr'}
              rows={5}
              className={`input mt-1.5 h-auto py-2 ${tooLong ? 'border-red-500 ring-2 ring-red-100' : ''}`}
              value={text}
              onChange={(e) => setText(e.target.value)}
            />
          </label>
          {tooLong && <p className="fs-12 -mt-2 text-danger" role="alert">{t('notify.templateTooLong')}</p>}
          <div className="flex flex-wrap items-center gap-1.5">
            <span className="fs-12 me-1 text-slate-500">{t('notify.placeholders')} :</span>
            {PLACEHOLDERS.map((name) => (
              <button key={name} type="button" data-placeholder={name} onClick={() => insert(name)}
                title={t(`notify.placeholder.${name}`)}
                className="fs-12 rounded-md border border-slate-200 bg-white px-2 py-0.5 font-mono text-slate-700 hover:bg-slate-50">
                {`{${name}}`}
              </button>
            ))}
          </div>
          <div>
            <span className="fs-11 font-medium uppercase tracking-wide text-slate-400">{t('notify.preview')}</span>
            <p dir={language === 'ar' ? 'rtl' : 'ltr'} data-testid="template-preview"
              className="fs-13 mt-1 whitespace-pre-wrap rounded-xl bg-green-50 p-3 text-slate-800">
              {fillTemplate(text, previewValues(profile, language, previewTracking))}
            </p>
          </div>
          <div className="flex flex-wrap justify-end gap-2">
            <button type="button" className="btn btn-ghost" disabled={saving}
              onClick={() => send({ [status]: { [language]: '' } })}>
              <RotateCcw size={16} />
              {t('notify.resetDefault')}
            </button>
            <button type="button" className="btn btn-primary" disabled={saving || tooLong} data-testid="templates-save"
              onClick={() => send(texts)}>
              <Save size={16} />
              {t('common.save')}
            </button>
          </div>
        </div>
      )}
    </Card>
  );
}
