// The new-repair form as data: its empty state, the suggestion lists, which
// optional fields show, and the POST "/repairs" body built from it.
// Texts are kept as typed; only the technician is trimmed here (the server
// trims the rest). Amounts follow the number input rule of parseAmount: a blank
// price or deposit is left out, an unreadable one is sent as null (the server
// reads a null price as "no price" and a null deposit as none).
import { parseAmount, unreadableAmount } from '../../lib/format.js';
import { deviceBody, emptyDeviceForm, warrantyProblem } from '../rules/index.js';

// Offered only while the shop has not set up its own lists.
export const BUILT_IN_MODELS = Object.freeze([
  'iPhone 11', 'iPhone 12', 'iPhone 13', 'iPhone 14', 'iPhone 15',
  'Samsung A52', 'Samsung S21', 'Samsung A14',
  'Redmi Note 11', 'Redmi Note 12',
  'Oppo A54', 'Realme C35', 'Infinix Hot 30', 'Huawei P30',
]);

// The issues are dictionary keys, read in the interface's language.
export const BUILT_IN_ISSUE_KEYS = Object.freeze(
  ['flash', 'frp', 'flashFrp', 'screen', 'battery', 'charging', 'noPower'].map((k) => `repair.builtInIssues.${k}`),
);

const blank = (v) => String(v ?? '').trim() === '';
const sameName = (a, b) => String(a).trim().toLowerCase() === String(b).trim().toLowerCase();

// The shop's own list when it holds any name, else the built-in one.
export function suggestions(profileList, builtIn) {
  const own = Array.isArray(profileList)
    ? [...new Set(profileList.filter((x) => typeof x === 'string' && !blank(x)))]
    : [];
  return own.length > 0 ? own : builtIn;
}

// The technician the form should hold once the shop's list is known: a name
// that matches the list is spelled as listed, a lone technician is chosen for
// the user, and a name outside a non-empty list is dropped (it could not be
// seen among the toggles, yet would be sent).
export function pickedTechnician(technicians, current = '') {
  const list = Array.isArray(technicians) ? technicians : [];
  if (list.length === 0) return current;
  const match = blank(current) ? undefined : list.find((name) => sameName(name, current));
  if (match !== undefined) return match;
  return list.length === 1 ? list[0] : '';
}

export function emptyForm(technicians = []) {
  return {
    deviceModel: '',
    customerName: '',
    issue: '',
    issue2: '',
    issue3: '',
    customerPhone: '',
    technicianName: pickedTechnician(technicians, ''),
    price: '',
    deposit: '',
    partLabel: '',
    partCost: '',
    notes: '',
    ...emptyDeviceForm(),
  };
}

export const showIssue2 = (form) => !blank(form.issue);
export const showIssue3 = (form) => showIssue2(form) && !blank(form.issue2);

// The fields in the order the form shows them, and the order in which they
// are checked, so the first message is at the first wrong field.
export const AMOUNT_FIELDS = Object.freeze(['price', 'deposit', 'partCost']);

// What is wrong with the form before it may be sent: field name → key of the
// message shown under it. Empty when the form may go. The server asks for
// the same three texts; an amount that does not read as one ("8500DA") would
// be stored as no amount at all.
export function intakeProblems(form) {
  const problems = {};
  if (blank(form.deviceModel)) problems.deviceModel = 'repair.modelRequired';
  if (blank(form.issue)) problems.issue = 'repair.issueRequired';
  if (blank(form.technicianName)) problems.technicianName = 'repair.technicianRequired';
  for (const key of AMOUNT_FIELDS) {
    if (unreadableAmount(form[key])) problems[key] = 'repair.amountUnreadable';
  }
  const warranty = warrantyProblem(form.warrantyDays);
  if (warranty) problems.warrantyDays = warranty;
  return problems;
}

// Whether the user typed anything that closing the form would lose. The
// technician the form chose by itself (the shop's lone one) does not count.
export function hasTypedData(form, technicians = []) {
  return Object.keys(form).some((key) => {
    if (key === 'unlockMode') return false;  // a choice of how to type, not data
    if (key === 'technicianName') return String(form[key] ?? '').trim() !== String(pickedTechnician(technicians, '')).trim();
    return !blank(form[key]);
  });
}

const TEXT_KEYS = ['deviceModel', 'issue', 'issue2', 'issue3', 'customerPhone', 'customerName', 'notes'];

export function intakeBody(form) {
  const body = {};
  for (const key of TEXT_KEYS) {
    // A hidden issue field may still hold text from before the issue above it
    // was cleared; the user no longer sees it, so it is not sent.
    if (key === 'issue2' && !showIssue2(form)) continue;
    if (key === 'issue3' && !showIssue3(form)) continue;
    if (!blank(form[key])) body[key] = form[key];
  }
  body.technicianName = String(form.technicianName ?? '').trim();
  for (const key of ['price', 'deposit']) {
    if (!blank(form[key])) body[key] = parseAmount(form[key]);
  }
  const partCost = parseAmount(form.partCost);
  if (partCost !== null && partCost !== 0) {
    body.partCost = partCost;
    if (!blank(form.partLabel)) body.partLabel = form.partLabel;
  }
  return { ...body, ...deviceBody(form) };
}
