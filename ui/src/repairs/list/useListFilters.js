// The list's filters and page: the period (a search looks through every
// period until a period chip is pressed during it), the custom range, the
// status filter, the search text (sent 300 ms after the last key) and the
// technician. `state` is what listQuery sends; `rangeError` a custom range
// the server would refuse, which is then not asked for.
import { useState } from 'react';
import { todayInShop } from '../../lib/format.js';
import { customPeriodError } from '../../lib/periods.js';
import { useDebounced } from '../../lib/useDebounced.js';
import { nextRange, searchPeriod } from '../rules/index.js';

export function useListFilters(defaultPeriod) {
  const [today] = useState(() => todayInShop());
  const [chosenPeriod, setPeriod] = useState(defaultPeriod);
  // A period chip pressed during the current search.
  const [scoped, setScoped] = useState(false);
  const [range, setRange] = useState({ from: today, to: today });
  const [filter, setFilter] = useState('all');
  const [text, setText] = useState('');
  const [technician, setTechnician] = useState('');
  const q = useDebounced(text, 300);
  const period = searchPeriod(chosenPeriod, q, scoped);
  // The page belongs to one set of filters: any other set starts on page 1,
  // in the same render, so no request goes out for a stale page.
  const filtersKey = JSON.stringify([period, range.from, range.to, filter, q, technician]);
  const [pageAt, setPageAt] = useState({ key: filtersKey, page: 1 });
  // Forgetting the old key matters: going back to earlier filters is a change too.
  if (pageAt.key !== filtersKey) setPageAt({ key: filtersKey, page: 1 });
  const page = pageAt.key === filtersKey ? pageAt.page : 1;

  const onText = (value) => {
    setText(value);
    if (value.trim() === '') setScoped(false);
  };
  const choosePeriod = (p) => {
    setPeriod(p);
    if (text.trim() !== '') setScoped(true);
  };

  return {
    today,
    period,
    everyPeriod: period !== chosenPeriod,
    range,
    filter,
    text,
    technician,
    state: { period, from: range.from, to: range.to, filter, q, technician, page },
    rangeError: period === 'custom' ? customPeriodError(range.from, range.to) : null,
    onText,
    choosePeriod,
    onDate: (field) => (e) => setRange((r) => nextRange(r, field, e.target.value, today)),
    setFilter,
    setTechnician,
    setPage: (n) => setPageAt({ key: filtersKey, page: n }),
  };
}
