// A titled card of the settings page.
export function SettingsCard({ title, children, testid }) {
  return (
    <section className="card p-6" data-testid={testid}>
      <h2 className="mb-4 text-base font-bold text-ink">{title}</h2>
      {children}
    </section>
  );
}
