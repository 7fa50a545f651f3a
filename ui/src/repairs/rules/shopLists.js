// The shop profile's lists that the repair screens offer: technicians,
// device models and issue presets (empty lists until the profile arrives),
// whether the deposit ticket shows the quote (the server's default, yes,
// until then) and the shop's warranty in days (none until then).
import { useResource } from '../../lib/useResource.js';

export function useShopLists() {
  const { data } = useResource('/store/profile');
  const list = (v) => (Array.isArray(v) ? v : []);
  return {
    loaded: data !== undefined,
    technicians: list(data?.technicians),
    deviceModels: list(data?.deviceModels),
    issuePresets: list(data?.issuePresets),
    storeName: data?.name ?? '',
    showQuote: data?.showQuoteToCustomer !== false,
    warrantyDays: typeof data?.warrantyDays === 'number' ? data.warrantyDays : 0,
  };
}
