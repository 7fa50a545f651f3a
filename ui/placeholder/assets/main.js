// Placeholder until the interface is built: shows that the server answers.
const token = new URLSearchParams(location.search).get('t') || '';
fetch('/api/status').then((r) => r.json()).then((s) => {
  const p = document.createElement('p');
  p.id = 'status';
  p.textContent = `Version ${s.appVersion}` + (token ? '' : ' (sans session)');
  document.getElementById('root').appendChild(p);
});
