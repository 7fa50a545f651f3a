import { afterEach, describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { Pager, pageCount } from '../../src/widgets/Pager.jsx';
import { CallButton, telAddress } from '../../src/widgets/CallButton.jsx';
import { PeriodPicker } from '../../src/widgets/PeriodPicker.jsx';
import { SearchBox } from '../../src/widgets/SearchBox.jsx';
import { todayInShop } from '../../src/lib/format.js';
import { setLang, textIn } from '../../src/lib/i18n.js';
import { Field } from '../../src/widgets/Field.jsx';
import { Card } from '../../src/widgets/Card.jsx';

describe('Pager', () => {
  it.each([[0, 25, 1], [25, 25, 1], [26, 25, 2], [350, 25, 14]])('total %i by %i is %i pages', (total, size, want) => {
    expect(pageCount(total, size)).toBe(want);
  });

  it('is hidden when one page holds everything and disables the ends', async () => {
    const { container, rerender } = render(<Pager page={1} pageSize={25} total={25} onPage={() => {}} />);
    expect(container.textContent).toBe('');
    const onPage = vi.fn();
    rerender(<Pager page={1} pageSize={25} total={26} onPage={onPage} />);
    expect(screen.getByTestId('pager-text').textContent.replace(/\s+/g, ' ')).toBe('Page 1 sur 2 · 26');
    expect(screen.getByText('Précédent').disabled).toBe(true);
    await userEvent.click(screen.getByText('Suivant'));
    expect(onPage).toHaveBeenCalledWith(2);
    rerender(<Pager page={2} pageSize={25} total={26} onPage={onPage} />);
    expect(screen.getByText('Suivant').disabled).toBe(true);
  });
});

describe('CallButton', () => {
  it.each([
    ['0550 12-34-56', 'tel:0550123456'],
    ['+213 550 12 34 56', 'tel:+213550123456'],
  ])('%s calls %s', (phone, want) => {
    expect(telAddress(phone)).toBe(want);
    const { container, unmount } = render(<CallButton phone={phone} />);
    expect(container.querySelector('a').getAttribute('href')).toBe(want);
    expect(container.querySelector('a').title).toBe('Appeler');
    unmount();
  });

  it.each([[''], [null], ['pas de numéro']])('is not shown for %j', (phone) => {
    const { container } = render(<CallButton phone={phone} />);
    expect(container.querySelector('a')).toBeNull();
  });

  it('does not also open the row under it', async () => {
    const onRow = vi.fn();
    render(<div onClick={onRow}><CallButton phone="0550" /></div>);
    screen.getByRole('link').addEventListener('click', (e) => e.preventDefault());
    await userEvent.click(screen.getByRole('link'));
    expect(onRow).not.toHaveBeenCalled();
  });
});

describe('PeriodPicker', () => {
  it('emits presets alone and the custom range on Apply, defaulting to today', async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    const { rerender } = render(<PeriodPicker value={{ period: 'today' }} onChange={onChange} />);
    await user.selectOptions(screen.getByRole('combobox'), 'last7');
    expect(onChange).toHaveBeenLastCalledWith({ period: 'last7' });
    await user.selectOptions(screen.getByRole('combobox'), 'custom');
    const today = todayInShop();
    expect(onChange).toHaveBeenLastCalledWith({ period: 'custom', from: today, to: today });
    rerender(<PeriodPicker value={{ period: 'custom', from: today, to: today }} onChange={onChange} />);
    expect(screen.getByLabelText('to').max).toBe(today);
    await user.click(screen.getByText('Appliquer'));
    expect(onChange).toHaveBeenLastCalledWith({ period: 'custom', from: today, to: today });
  });

  it.each([
    ['fr', 'Période trop longue : 366 jours au maximum.'],
    ['ar', 'الفترة طويلة جداً: 366 يوماً على الأكثر.'],
  ])('says in %s that a range of more than 366 days is too long, and sends only one that is not', async (lang, text) => {
    setLang(lang);
    try {
      const onChange = vi.fn();
      render(<PeriodPicker value={{ period: 'custom', from: '2025-01-01', to: '2025-12-31' }} onChange={onChange} />);
      expect(screen.queryByTestId('period-error')).toBeNull();
      fireEvent.change(screen.getByLabelText('from'), { target: { value: '2024-12-30' } });  // 367 days
      expect(screen.getByTestId('period-error').textContent).toBe(text);
      const apply = screen.getByRole('button', { name: textIn(lang, 'common.apply') });
      expect(apply.disabled).toBe(true);
      fireEvent.click(apply);
      expect(onChange).not.toHaveBeenCalled();
      fireEvent.change(screen.getByLabelText('from'), { target: { value: '2024-12-31' } });  // 366 days
      expect(screen.queryByTestId('period-error')).toBeNull();
      fireEvent.click(apply);
      expect(onChange).toHaveBeenLastCalledWith({ period: 'custom', from: '2024-12-31', to: '2025-12-31' });
    } finally {
      setLang('fr');
    }
  });

  it('a too long range typed and left unapplied comes back as today when custom is chosen again', async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    const { rerender } = render(<PeriodPicker value={{ period: 'custom', from: '2025-01-01', to: '2025-01-31' }} onChange={onChange} />);
    fireEvent.change(screen.getByLabelText('from'), { target: { value: '2020-01-01' } });
    rerender(<PeriodPicker value={{ period: 'last7' }} onChange={onChange} />);
    await user.selectOptions(screen.getByRole('combobox'), 'custom');
    const today = todayInShop();
    expect(onChange).toHaveBeenLastCalledWith({ period: 'custom', from: today, to: today });
  });

  it('offers only the periods it is given', () => {
    render(<PeriodPicker value={{ period: 'last30' }} onChange={() => {}} periods={['last7', 'last30', 'all']} />);
    expect(screen.getAllByRole('option').map((o) => o.value)).toEqual(['last7', 'last30', 'all']);
  });
});

describe('SearchBox', () => {
  it.each([
    ['Enter', {}, ['TR-0001']],
    ['Enter', { isComposing: true }, []],  // confirms an Arabic or accented input method's word
    ['a', {}, []],
  ])('%s %j hands over %j', (key, extra, want) => {
    const onEnter = vi.fn();
    render(<SearchBox value="TR-0001" onChange={() => {}} onEnter={onEnter} />);
    fireEvent.keyDown(screen.getByRole('searchbox'), { key, ...extra });
    expect(onEnter.mock.calls.map((c) => c[0])).toEqual(want);
  });

  it('needs no Enter handler', () => {
    render(<SearchBox value="x" onChange={() => {}} />);
    fireEvent.keyDown(screen.getByRole('searchbox'), { key: 'Enter' });
  });
});

describe('Field', () => {
  const input = (props) => <input {...props} />;

  it.each([
    ['without a message', undefined, null, undefined],
    ['with a message', 'errors.PRICE_REQUIRED', 'true', "Renseignez d'abord le prix de la réparation."],
  ])('a rendered control %s is named by its label and described by the message', (_, error, invalid, message) => {
    render(<Field id="f-price" label="Prix" hint="facultatif" error={error} render={input} />);
    const control = screen.getByLabelText('Prix (facultatif)');
    expect(control.getAttribute('aria-invalid')).toBe(invalid);
    const describedBy = control.getAttribute('aria-describedby');
    expect(describedBy && document.getElementById(describedBy).textContent).toBe(message ?? null);
  });

  it('children are named by the label that holds them', () => {
    render(<Field label="Ville" wide><input name="city" /></Field>);
    expect(screen.getByLabelText('Ville').getAttribute('name')).toBe('city');
    expect(screen.getByLabelText('Ville').closest('div').className).toBe('sm:col-span-2');
  });
});

describe('Card', () => {
  it.each([
    ['compact', 'H2', 'p-4'],
    ['panel', 'H3', 'p-5'],
    ['roomy', 'H2', 'p-6'],
  ])('the %s look titles with an %s in a %s card; the action sits on the title row', (look, tag, pad) => {
    render(<Card look={look} testId="c" title="Titre" action={<button type="button">Agir</button>}>corps</Card>);
    const card = screen.getByTestId('c');
    expect(card.classList.contains(pad)).toBe(true);
    const heading = screen.getByRole('heading', { name: 'Titre' });
    expect(heading.tagName).toBe(tag);
    expect(heading.parentElement.contains(screen.getByRole('button', { name: 'Agir' }))).toBe(true);
  });

  it('draws no title row without a title or an action', () => {
    render(<Card testId="c">corps</Card>);
    expect(screen.getByTestId('c').children).toHaveLength(0);
    expect(screen.getByTestId('c').textContent).toBe('corps');
  });
});
