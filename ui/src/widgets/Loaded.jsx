// What a screen shows of something it loads (a useResource result, or one
// with `data` standing for what it made of the reply): until the first reply
// a spinner (`waiting` replaces it); when that first load failed, the failure
// with a retry, since a spinner there would turn for ever; `empty` when
// `isEmpty(data)`; else children(data, loading), or nothing without children
// (a screen that lays out its loaded state elsewhere). A later load keeps the
// older data shown, and `loading` lets the caller dim it. `frame` wraps the
// spinner, the failure and `empty`, for a table that needs them in a row.
import { useI18n } from '../lib/i18n.js';
import { Spinner } from './Spinner.jsx';
import { LoadFailed } from './LoadFailed.jsx';

export const pageSpinner = <div className="flex justify-center py-16"><Spinner /></div>;
export const cardSpinner = <div className="flex justify-center py-10"><Spinner /></div>;

const asIs = (node) => node;

export function Loaded({ resource, waiting = pageSpinner, isEmpty, empty = null, frame = asIs, children }) {
  const { data, error, loading, reload } = resource;
  if (data === undefined) return frame(error && !loading ? <LoadFailed onRetry={reload} /> : waiting);
  if (isEmpty?.(data)) return frame(empty);
  return children ? children(data, loading) : null;
}

// The body of a table that loads a page of `items`: the spinner, the failure,
// "no data" and a `notice` that stands for the rows (a reason nothing was
// asked) take one row across its `columns`; the rows are dimmed while a
// newer page loads. children(items) gives the rows.
export function LoadedRows({ resource, columns, notice, children }) {
  const { t } = useI18n();
  const dimmed = resource.loading ? 'opacity-50 transition-opacity' : 'transition-opacity';
  const row = (content, className) => (
    <tbody className={className}>
      <tr><td colSpan={columns} className="td py-12 text-center text-slate-500">{content}</td></tr>
    </tbody>
  );
  if (notice) return row(notice);
  return (
    <Loaded
      resource={resource}
      waiting={<Spinner className="mx-auto" />}
      isEmpty={(d) => (d?.items ?? []).length === 0}
      empty={t('common.noData')}
      frame={(node) => row(node, resource.data === undefined ? undefined : dimmed)}
    >
      {(d) => <tbody className={dimmed}>{children(d.items)}</tbody>}
    </Loaded>
  );
}
