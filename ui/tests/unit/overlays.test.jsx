import { useState } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { fireEvent, render, screen } from '@testing-library/react';
import { Dialog } from '../../src/widgets/Dialog.jsx';
import { CloseButton, Drawer } from '../../src/widgets/Drawer.jsx';
import { useUnsavedChanges } from '../../src/widgets/Overlay.jsx';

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

describe('focus', () => {
  const press = (shift = false) => fireEvent.keyDown(document.activeElement ?? window, { key: 'Tab', shiftKey: shift });

  function Page({ dialog = true }) {
    return (
      <>
        <button type="button">behind</button>
        <Dialog open={dialog} onClose={() => {}} title="Titre">
          <input name="a" autoFocus />
          <input name="b" />
          <button type="button" disabled>off</button>
          <button type="button">last</button>
        </Dialog>
      </>
    );
  }

  it.each([
    // [where focus is, Shift held, where it goes]
    ['the last control', 'last', false, 'Fermer'],
    ['the first control', 'Fermer', true, 'last'],
    ['the page behind', 'behind', false, 'Fermer'],
    ['the page behind', 'behind', true, 'last'],
  ])('Tab from %s (%s, shift %s) stays inside the dialog', (_, from, shift, to) => {
    render(<Page />);
    const named = (name) => screen.queryByRole('button', { name }) ?? document.querySelector(`[name="${name}"]`);
    named(from).focus();
    press(shift);
    expect(document.activeElement).toBe(named(to));
  });

  it('Tab in the middle is left to the browser', () => {
    render(<Page />);
    const a = document.querySelector('[name="a"]');
    expect(document.activeElement).toBe(a);
    const event = new KeyboardEvent('keydown', { key: 'Tab', bubbles: true, cancelable: true });
    a.dispatchEvent(event);
    expect(event.defaultPrevented).toBe(false);
  });

  it('goes into a dialog without a field of its own and back to the opener when it closes', () => {
    const { rerender } = render(<><button type="button">opener</button><Dialog open={false} onClose={() => {}} title="x">text</Dialog></>);
    const opener = screen.getByText('opener');
    opener.focus();
    rerender(<><button type="button">opener</button><Dialog open onClose={() => {}} title="x">text</Dialog></>);
    expect(screen.getByRole('dialog').contains(document.activeElement)).toBe(true);
    rerender(<><button type="button">opener</button><Dialog open={false} onClose={() => {}} title="x">text</Dialog></>);
    expect(document.activeElement).toBe(opener);
  });

  it('cycles in the newest overlay only', () => {
    render(
      <Drawer open onClose={() => {}} label="d">
        <button type="button">drawer button</button>
        <Dialog open onClose={() => {}} title="inner"><button type="button">inner button</button></Dialog>
      </Drawer>,
    );
    screen.getByText('inner button').focus();
    press();
    expect(document.activeElement).toBe(screen.getAllByRole('button', { name: 'Fermer' }).at(-1));
    press(true);
    expect(document.activeElement).toBe(screen.getByText('inner button'));
  });
});

describe('unsaved changes', () => {
  function Edit({ initial = '' }) {
    const [text, setText] = useState(initial);
    useUnsavedChanges(text !== initial);
    return <input name="edit" value={text} onChange={(e) => setText(e.target.value)} />;
  }

  const ways = [
    ['Escape', () => fireEvent.keyDown(window, { key: 'Escape' })],
    ['a press outside', () => fireEvent.mouseDown(screen.getAllByRole('dialog')[0].parentElement)],
    ['the cross', () => fireEvent.click(screen.getByRole('button', { name: 'Fermer' }))],
  ];
  const overlays = [
    ['a drawer with a form inside', (onClose, form) => <Drawer open onClose={onClose} label="d"><CloseButton />{form}</Drawer>],
    ['a dialog with a form inside', (onClose, form) => <Dialog open onClose={onClose} title="t">{form}</Dialog>],
  ];
  const cases = overlays.flatMap(([what, make]) => ways.map(([how, act]) => [what, how, make, act]));

  it.each(cases)('%s closes at once by %s while nothing changed', (_, __, make, act) => {
    const onClose = vi.fn();
    render(make(onClose, <Edit initial="x" />));
    act();
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('alertdialog')).toBeNull();
  });

  it.each(cases)('%s asks by %s once a change is typed, and keeps it', (_, __, make, act) => {
    const onClose = vi.fn();
    render(make(onClose, <Edit initial="x" />));
    fireEvent.change(document.querySelector('[name="edit"]'), { target: { value: 'xy' } });
    act();
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText('Continuer la saisie'));
    expect(document.querySelector('[name="edit"]').value).toBe('xy');
    act();
    fireEvent.click(screen.getByText('Abandonner'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('a change typed back to what it was no longer asks', () => {
    const onClose = vi.fn();
    render(<Drawer open onClose={onClose} label="d"><Edit initial="x" /></Drawer>);
    const edit = document.querySelector('[name="edit"]');
    fireEvent.change(edit, { target: { value: 'xy' } });
    fireEvent.change(edit, { target: { value: 'x' } });
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('a form that went away takes its changes with it', () => {
    const onClose = vi.fn();
    const view = (editing) => <Drawer open onClose={onClose} label="d">{editing && <Edit />}</Drawer>;
    const { rerender } = render(view(true));
    fireEvent.change(document.querySelector('[name="edit"]'), { target: { value: 'y' } });
    rerender(view(false));
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('the dialog asked about a drawer\'s edits is the one Escape and a press outside answer', () => {
    const onClose = vi.fn();
    render(<Drawer open onClose={onClose} label="d"><Edit /></Drawer>);
    fireEvent.change(document.querySelector('[name="edit"]'), { target: { value: 'y' } });
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.getByRole('alertdialog')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByRole('alertdialog')).toBeNull();
    fireEvent.keyDown(window, { key: 'Escape' });
    fireEvent.mouseDown(screen.getByRole('alertdialog').parentElement);
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(screen.getByRole('dialog')).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();
  });
});

it('Escape is left to an open menu, the overlay under it stays', () => {
  const onClose = vi.fn();
  const view = (menu) => <Drawer open onClose={onClose} label="d">{menu && <div role="menu">m</div>}</Drawer>;
  const { rerender } = render(view(true));
  fireEvent.keyDown(window, { key: 'Escape' });
  expect(onClose).not.toHaveBeenCalled();
  rerender(view(false));
  fireEvent.keyDown(window, { key: 'Escape' });
  expect(onClose).toHaveBeenCalledTimes(1);
});

it('a drawer and a dialog opened together: the dialog is on top', () => {
  const closeDrawer = vi.fn();
  const closeDialog = vi.fn();
  render(
    <Drawer open onClose={closeDrawer} label="d">
      <Dialog open onClose={closeDialog} title="inner">x</Dialog>
    </Drawer>,
  );
  fireEvent.keyDown(window, { key: 'Escape' });
  expect(closeDialog).toHaveBeenCalledTimes(1);
  expect(closeDrawer).not.toHaveBeenCalled();
});
