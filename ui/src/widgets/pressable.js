// Props that let a whole row or card open something: a click, or Enter
// while the block itself (not a button inside it) has the keyboard focus.
export function pressable(onPress) {
  return {
    tabIndex: 0,
    onClick: () => onPress(),
    onKeyDown: (e) => { if (e.key === 'Enter' && e.target === e.currentTarget) onPress(); },
  };
}
