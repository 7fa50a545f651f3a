// The editable copy of the shop profile and the body its save sends.
import { warrantyProblem, warrantyValue } from '../repairs/rules/index.js';

export function formFromProfile(p = {}) {
  return {
    name: p.name ?? '',
    address: p.address ?? '',
    city: p.city ?? '',
    phone: p.phone ?? '',
    email: p.email ?? '',
    openingHours: p.openingHours ?? '',
    technicians: Array.isArray(p.technicians) ? p.technicians.slice(0, 2) : [],
    deviceModels: Array.isArray(p.deviceModels) ? p.deviceModels : [],
    issuePresets: Array.isArray(p.issuePresets) ? p.issuePresets : [],
    showQuoteToCustomer: Boolean(p.showQuoteToCustomer),
    warrantyDays: typeof p.warrantyDays === 'number' ? String(p.warrantyDays) : '0',
  };
}

// Technician slot `index` (0 or 1) set to `text`; the list keeps two at most.
export function withTechnician(list, index, text) {
  const slots = [list[0] ?? '', list[1] ?? ''];
  slots[index] = text;
  return slots.slice(0, 2);
}

export function profileBody(form) {
  const body = {
    storeName: form.name || '',
    address: form.address || '',
    city: form.city || '',
    phone: form.phone || '',
    openingHours: form.openingHours || '',
    showQuoteToCustomer: Boolean(form.showQuoteToCustomer),
    technicians: (form.technicians || []).map((x) => String(x).trim()).filter(Boolean),
    deviceModels: form.deviceModels || [],
    issuePresets: form.issuePresets || [],
  };
  if (form.email) body.email = form.email;
  // Checked before saving (shopWarrantyProblem); a blank field is no warranty.
  const warranty = warrantyValue(form.warrantyDays);
  if (warranty !== undefined) body.warrantyDays = warranty ?? 0;
  return body;
}

export const shopWarrantyProblem = (form) => warrantyProblem(form.warrantyDays);
