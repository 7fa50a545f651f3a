// How a screen folds a changed repair into the list it shows. A deletion is
// reported as a copy whose id is "deleted:" + the old id.
export const DELETED_PREFIX = 'deleted:';

export const isDeletion = (repair) => String(repair?.id ?? '').startsWith(DELETED_PREFIX);

// The items with the changed repair's fields on the row of the same id.
export function patchItems(items, changed) {
  return (items ?? []).map((item) => (item.id === changed.id ? { ...item, ...changed } : item));
}

// The change listener of a screen that shows a loaded page of repairs: a
// deletion reloads (after `close`), any other change patches its row.
export function listChangeHandler({ setData, reload, close }) {
  return (changed) => {
    if (isDeletion(changed)) {
      close?.();
      reload();
      return;
    }
    setData((d) => (d ? { ...d, items: patchItems(d.items, changed) } : d));
  };
}
