// The key a customer is known by across the screens, and the addresses built
// from it.

// The customer key the directory groups by: the phone, else "name:" and the
// name (the server matches names ignoring case).
export function customerKey(customer) {
  const phone = String(customer?.phone ?? '').trim();
  if (phone !== '') return phone;
  const name = String(customer?.name ?? '').trim();
  return name === '' ? null : `name:${name}`;
}

export const customerRepairsPath = (key) => `/customers/${encodeURIComponent(key)}/repairs`;
export const customerHash = (key) => `#/clients/${encodeURIComponent(key)}`;

// The customer key in an address such as "#/clients/0551234567", or null.
export function customerKeyFromHash(hash) {
  const m = /^#\/?clients\/(.+)$/.exec(String(hash ?? ''));
  if (!m) return null;
  try {
    return decodeURIComponent(m[1]);
  } catch {
    return null;
  }
}
