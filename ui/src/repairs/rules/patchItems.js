// How a screen folds what the repair drawer and the status controls report
// into the page of repairs it shows.

// The items with the changed repair's fields on the row of the same id.
export function patchItems(items, changed) {
  return (items ?? []).map((item) => (item.id === changed.id ? { ...item, ...changed } : item));
}

// The listeners of a screen that shows a loaded page of repairs: a change
// patches its row in place; a deletion (after `close`) reloads the page, whose
// count and next rows the screen cannot guess.
export function listListeners({ setData, reload, close }) {
  return {
    onChange: (changed) => setData((d) => (d ? { ...d, items: patchItems(d.items, changed) } : d)),
    onDeleted: () => {
      close?.();
      reload();
    },
  };
}
