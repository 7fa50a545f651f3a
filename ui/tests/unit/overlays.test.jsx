import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { Dialog } from '../../src/widgets/Dialog.jsx';
import { Drawer } from '../../src/widgets/Drawer.jsx';

describe.each([
  ['Dialog', (onClose) => <Dialog open onClose={onClose} title="Titre"><p>inside</p></Dialog>],
  ['Drawer', (onClose) => <Drawer open onClose={onClose} label="Tiroir"><p>inside</p></Drawer>],
])('%s', (_, make) => {
  it('closes on Escape', () => {
    const onClose = vi.fn();
    render(make(onClose));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('closes on a press outside and not on a press inside', () => {
    const onClose = vi.fn();
    render(make(onClose));
    fireEvent.mouseDown(screen.getByText('inside'));
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.mouseDown(screen.getByRole('dialog').parentElement);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});

it('a closed dialog renders nothing and ignores Escape', () => {
  const onClose = vi.fn();
  const { container } = render(<Dialog open={false} onClose={onClose} title="x">y</Dialog>);
  fireEvent.keyDown(window, { key: 'Escape' });
  expect(container.textContent).toBe('');
  expect(onClose).not.toHaveBeenCalled();
});

it('Escape closes only the newest overlay', () => {
  const closeDrawer = vi.fn();
  const closeDialog = vi.fn();
  const view = (dialogOpen) => (
    <Drawer open onClose={closeDrawer} label="d">
      <Dialog open={dialogOpen} onClose={closeDialog} title="inner">x</Dialog>
    </Drawer>
  );
  const { rerender } = render(view(false));
  rerender(view(true)); // opened from inside the drawer, as users do
  fireEvent.keyDown(window, { key: 'Escape' });
  expect(closeDialog).toHaveBeenCalledTimes(1);
  expect(closeDrawer).not.toHaveBeenCalled();
  rerender(view(false));
  fireEvent.keyDown(window, { key: 'Escape' });
  expect(closeDrawer).toHaveBeenCalledTimes(1);
});
