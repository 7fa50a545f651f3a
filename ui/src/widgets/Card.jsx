// A titled card: a section with an optional title row (the title, and an
// optional action at its end) above its content. look chooses the size:
// "compact" (charts and reports), "panel" (the repair drawer's cards, titled
// one level below the drawer's own heading), "roomy" (the settings page).
// testId names the section for tests; className adds to its classes.
const LOOKS = {
  compact: { box: 'p-4', row: 'mb-3', Heading: 'h2', title: 'fs-14' },
  panel: { box: 'p-5', row: 'mb-4', Heading: 'h3', title: 'fs-14' },
  roomy: { box: 'p-6', row: 'mb-4', Heading: 'h2', title: 'text-base' },
};

export function Card({ title, action, look = 'compact', testId, className = '', children }) {
  const { box, row, Heading, title: size } = LOOKS[look];
  return (
    <section className={`card ${box} ${className}`} data-testid={testId}>
      {(title || action) && (
        <div className={`${row} flex items-center justify-between gap-3`}>
          <Heading className={`${size} font-bold text-ink`}>{title}</Heading>
          {action}
        </div>
      )}
      {children}
    </section>
  );
}
