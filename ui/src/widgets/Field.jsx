// One labelled form field. Two ways to give the control:
// - children: drawn inside the label, which names them by holding them;
// - render(props): drawn after a label tied to `id`, with props carrying that
//   id, the field's class (red when wrong) and the link to its message.
// hint: a lighter aside after the label ("optional"); error: a dictionary key
// shown under the control; wide: the field spans both columns of a form grid.
import { useI18n } from '../lib/i18n.js';

// Placeholders are examples, lighter than typed text, so an empty field never
// looks filled in.
const PLACEHOLDER = 'placeholder:text-slate-400';

export function Field({ id, label, hint, error, wide = false, render, children }) {
  const { t } = useI18n();
  const messageId = `${id}-message`;
  const caption = (
    <>
      {label}
      {hint && <span className="font-normal text-slate-400"> ({hint})</span>}
    </>
  );
  if (!render) {
    return (
      <div className={wide ? 'sm:col-span-2' : ''}>
        <label className="label">{caption}{children}</label>
      </div>
    );
  }
  return (
    <div className={wide ? 'sm:col-span-2' : ''}>
      <label className="label" htmlFor={id}>{caption}</label>
      {render({
        id,
        'aria-invalid': error ? true : undefined,
        'aria-describedby': error ? messageId : undefined,
        className: `input ${PLACEHOLDER} ${error ? 'border-red-500 ring-2 ring-red-100' : ''}`,
      })}
      {error && <p id={messageId} className="fs-12 mt-1.5 text-danger" data-testid="field-message">{t(error)}</p>}
    </div>
  );
}
