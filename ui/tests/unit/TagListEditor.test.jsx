import { describe, expect, it } from 'vitest';
import { useState } from 'react';
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { TagListEditor } from '../../src/widgets/TagListEditor.jsx';

function Harness({ initial, maximum }) {
  const [list, setList] = useState(initial);
  return (
    <>
      <TagListEditor list={list} onChange={setList} maximum={maximum} placeholder="Tapez" />
      <output data-testid="list">{JSON.stringify(list)}</output>
      <button type="button">elsewhere</button>
    </>
  );
}
const listOf = () => JSON.parse(screen.getByTestId('list').textContent);

describe('TagListEditor', () => {
  it('adds on Enter, on comma and on leaving the input, emptying it each time', async () => {
    const user = userEvent.setup();
    render(<Harness initial={[]} />);
    const input = screen.getByPlaceholderText('Tapez');
    await user.type(input, '  iPhone   11 {Enter}');
    expect(input.value).toBe('');
    await user.type(input, 'Galaxy S21,');
    expect(input.value).toBe('');
    await user.type(input, 'Redmi');
    await user.click(screen.getByText('elsewhere'));
    expect(listOf()).toEqual(['iPhone 11', 'Galaxy S21', 'Redmi']);
  });

  it('refuses an entry equal ignoring case, but still empties the input', async () => {
    const user = userEvent.setup();
    render(<Harness initial={['iPhone 11']} />);
    const input = screen.getByPlaceholderText('Tapez');
    await user.type(input, 'IPHONE 11{Enter}');
    expect(input.value).toBe('');
    expect(listOf()).toEqual(['iPhone 11']);
  });

  it('hides the input once the list is full and removes entries by their chip', async () => {
    const user = userEvent.setup();
    render(<Harness initial={['a']} maximum={2} />);
    await user.type(screen.getByPlaceholderText('Tapez'), 'b{Enter}');
    expect(screen.queryByPlaceholderText('Tapez')).toBeNull();
    await user.click(screen.getByLabelText('× a'));
    expect(listOf()).toEqual(['b']);
    expect(screen.getByPlaceholderText('Tapez')).toBeTruthy();
  });
});
