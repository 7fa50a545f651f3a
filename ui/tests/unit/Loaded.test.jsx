import { describe, expect, it, vi } from 'vitest';
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { Loaded } from '../../src/widgets/Loaded.jsx';

const shown = (resource, props = {}) => {
  render(
    <Loaded resource={{ reload: () => {}, ...resource }} waiting={<p>waiting</p>} isEmpty={(d) => d.length === 0}
      empty={<p>empty</p>} frame={(node) => <div data-testid="frame">{node}</div>} {...props}>
      {(data, loading) => <p>{`${data.join(',')}${loading ? ' (loading)' : ''}`}</p>}
    </Loaded>,
  );
  return document.body.textContent;
};

describe('Loaded', () => {
  it.each([
    ['the first load', { data: undefined, error: null, loading: true }, 'waiting', true],
    ['a failed first load', { data: undefined, error: 'ERROR', loading: false }, 'Le chargement a échoué.Réessayer', true],
    ['a retry after a failure', { data: undefined, error: 'ERROR', loading: true }, 'waiting', true],
    ['an empty reply', { data: [], error: null, loading: false }, 'empty', true],
    ['a reply', { data: ['a', 'b'], error: null, loading: false }, 'a,b', false],
    ['older data while loading again', { data: ['a'], error: null, loading: true }, 'a (loading)', false],
    ['older data after a failed reload', { data: ['a'], error: 'ERROR', loading: false }, 'a', false],
  ])('%s', (_, resource, text, framed) => {
    expect(shown(resource)).toBe(text);
    expect(Boolean(screen.queryByTestId('frame'))).toBe(framed);
  });

  it('the failure retries through reload', async () => {
    const reload = vi.fn();
    shown({ data: undefined, error: 'ERROR', loading: false, reload });
    await userEvent.setup().click(screen.getByRole('button', { name: 'Réessayer' }));
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it('without children, shows nothing once loaded', () => {
    render(<Loaded resource={{ data: 1, error: null, loading: false, reload: () => {} }} />);
    expect(document.body.textContent).toBe('');
  });
});
