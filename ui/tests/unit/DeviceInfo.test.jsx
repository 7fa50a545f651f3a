import { afterEach, describe, expect, it } from 'vitest';
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { DeviceInfo } from '../../src/repairs/drawer/DeviceInfo.jsx';
import { PatternGrid } from '../../src/repairs/controls/PatternGrid.jsx';
import { setLang } from '../../src/lib/i18n.js';

const show = (repair, shopWarrantyDays = 0) => render(<dl><DeviceInfo repair={repair} shopWarrantyDays={shopWarrantyDays} /></dl>);
const open = { id: 'r', status: 'IN_PROGRESS', imei: '356938035643809', condition: ['SCREEN_CRACKED'], conditionNote: 'coin' };

describe('DeviceInfo', () => {
  afterEach(() => setLang('fr'));

  it('masks the unlock code until asked, and hides it again', async () => {
    const user = userEvent.setup();
    show({ ...open, unlockCode: '7391' });
    const code = screen.getByTestId('unlock-code');
    expect(code.textContent).toBe('••••');
    await user.click(screen.getByRole('button', { name: 'Afficher' }));
    expect(code.textContent).toBe('7391');
    await user.click(screen.getByRole('button', { name: 'Masquer' }));
    expect(code.textContent).toBe('••••');
    expect(screen.getByText('Gardé sur ce PC seulement, effacé à la remise du téléphone.')).toBeTruthy();
  });

  it.each([
    ['fr', 'Code effacé à la remise au client.'],
    ['ar', 'مُحي الرمز عند التسليم للزبون.'],
  ])('%s: says the code is erased once the device is handed back', (lang, text) => {
    setLang(lang);
    show({ ...open, status: 'PICKED_UP' });
    expect(screen.getByTestId('unlock-erased').textContent).toBe(text);
    expect(screen.queryByTestId('unlock-code')).toBeNull();
  });

  it('shows the IMEI, the condition and the warranty state', () => {
    show({ ...open, status: 'PICKED_UP', warrantyUntil: '2027-02-01', underWarranty: true });
    expect(screen.getByTestId('drawer-imei').textContent).toBe('356938035643809');
    expect(screen.getByTestId('drawer-condition').textContent).toBe('Écran fissurécoin');
    expect(screen.getByTestId('drawer-warranty').textContent).toBe("Sous garantie jusqu'au 01/02/2027");
  });

  it.each([
    [{ warrantyUntil: '2026-01-01', underWarranty: false }, 30, 'Garantie expirée le 01/01/2026'],
    [{}, 30, 'Garantie : 30 jours à compter du retrait'],
    [{ warrantyDays: 0 }, 30, 'Sans garantie'],
    [{}, 0, 'Sans garantie'],
  ])('%j with a shop warranty of %i days reads %j', (over, shopDays, text) => {
    show({ ...open, ...over }, shopDays);
    expect(screen.getByTestId('drawer-warranty').textContent).toBe(text);
  });
});

describe('PatternGrid', () => {
  it('adds the dots pressed, once each, and clears', async () => {
    const user = userEvent.setup();
    let dots = [];
    const { rerender } = render(<PatternGrid dots={dots} onChange={(d) => { dots = d; }} />);
    for (const n of [1, 5, 5, 9]) {
      await user.click(screen.getByRole('button', { name: `Point ${n}` }));
      rerender(<PatternGrid dots={dots} onChange={(d) => { dots = d; }} />);
    }
    expect(dots).toEqual([1, 5, 9]);
    expect(screen.getByTestId('pattern-text').textContent).toBe('1-5-9');
    await user.click(screen.getByRole('button', { name: 'Effacer le schéma' }));
    expect(dots).toEqual([]);
  });
});
