// The details form's two pure halves. editForm(repair) gives the text of
// every field as the form starts (missing values as ""); editBody(form)
// gives the PATCH body for the repair.
import { parseAmount } from '../../lib/format.js';
import { hasPrice } from './statusFlow.js';
import { deviceBody, deviceForm } from './deviceRules.js';

export function editForm(repair) {
  return {
    deviceModel: repair.deviceModel ?? '',
    issue: repair.issue ?? '',
    issue2: repair.issue2 ?? '',
    issue3: repair.issue3 ?? '',
    customerPhone: repair.customer?.phone ?? '',
    customerName: repair.customer?.name ?? '',
    price: hasPrice(repair) ? String(repair.price) : '',
    notes: repair.notes ?? '',
    technicianName: repair.technicianName ?? '',
    ...deviceForm(repair),
  };
}

// Texts go as typed so a field can be emptied; an empty technician is left
// out because the server refuses to remove one; an empty price is null,
// which removes the price.
export function editBody(form) {
  const body = {
    deviceModel: form.deviceModel,
    issue: form.issue,
    issue2: form.issue2,
    issue3: form.issue3,
    customerName: form.customerName,
    customerPhone: form.customerPhone,
    notes: form.notes,
  };
  const technician = form.technicianName.trim();
  if (technician) body.technicianName = technician;
  body.price = parseAmount(form.price);
  return { ...body, ...deviceBody(form, { edit: true }) };
}
