import { describe, expect, it } from 'vitest';
import {
  agoParts, customerNotice, fillTemplate, notifyBlock, notifyOverdue, previewValues,
} from '../../src/repairs/rules/notifyRules.js';
import { internationalPhone } from '../../src/shared/phone.js';
import { customerHash, customerKey, customerKeyFromHash, customerRepairsPath } from '../../src/shared/customerKey.js';

const NBSP = '\u00A0';
const DAY = 86400000;

describe('the phone a message can go to', () => {
  // The same cases as the server's: the choice is disabled exactly when it gives no links.
  it.each([
    ['0551234567', '213551234567'],
    ['0661 23 45 67', '213661234567'],
    ['07.71.23.45.67', '213771234567'],
    ['213551234567', '213551234567'],
    ['+213 551 23 45 67', '213551234567'],
    ['00213551234567', '213551234567'],
    ['+213 0551 23 45 67', '213551234567'],
    ['+33 6 12 34 56 78', '33612345678'],
    ['0033612345678', '33612345678'],
    ['33612345678', '33612345678'],
    ['(+1) 514-555-0199', '15145550199'],
    ['', null],
    ['abc', null],
    ['0551 23 45 6x', null],
    ['551234567', null],
    ['021234567', null],
    ['05512345678', null],
    ['0000000000000000', null],
    ['+0551234567', null],
    ['1234567890123456', null],
    ['55+1234567', null],
    [null, null],
  ])('%j → %j', (phone, want) => {
    expect(internationalPhone(phone)).toBe(want);
  });
});

describe('why a customer cannot be told', () => {
  const repair = (status, phone) => ({ status, customer: { phone } });
  it.each([
    ['COMPLETED', '0551234567', null],
    ['NOT_REPAIRED', '+33 6 12 34 56 78', null],
    ['COMPLETED', null, 'notify.noPhone'],
    ['COMPLETED', '  ', 'notify.noPhone'],
    ['COMPLETED', '12345', 'notify.badPhone'],
    ['IN_PROGRESS', '0551234567', 'notify.noMessageForStatus'],
    ['PICKED_UP', '0551234567', 'notify.noMessageForStatus'],
    ['DEPOSITED', '', 'notify.noMessageForStatus'],
  ])('%s with %j: %j', (status, phone, want) => {
    expect(notifyBlock(repair(status, phone))).toBe(want);
  });
});

describe('a ready repair waiting for a word', () => {
  const now = Date.parse('2027-01-10T12:00:00Z');
  const ago = (days) => new Date(now - days * DAY).toISOString();
  it.each([
    ['ready 3 days, never told', { status: 'COMPLETED', completedAt: ago(3) }, true],
    ['ready 10 days, never told', { status: 'COMPLETED', completedAt: ago(10) }, true],
    ['ready 2 days 23 h', { status: 'COMPLETED', completedAt: new Date(now - 3 * DAY + 3600000).toISOString() }, false],
    ['told after it was ready', { status: 'COMPLETED', completedAt: ago(5), notifiedAt: ago(4) }, false],
    ['told before it was ready', { status: 'COMPLETED', completedAt: ago(5), notifiedAt: ago(6) }, true],
    ['no completion time: the status time', { status: 'COMPLETED', completedAt: null, statusChangedAt: ago(4) }, true],
    ['picked up', { status: 'PICKED_UP', completedAt: ago(9) }, false],
    ['not repaired', { status: 'NOT_REPAIRED', statusChangedAt: ago(9) }, false],
    ['no time at all', { status: 'COMPLETED' }, false],
  ])('%s: %j', (_, repair, want) => {
    expect(notifyOverdue(repair, now)).toBe(want);
  });
});

describe('how long ago the customer was told', () => {
  const now = Date.parse('2027-01-10T12:00:00Z');
  it.each([
    [0, { key: 'notify.agoNow', n: 0 }],
    [59, { key: 'notify.agoNow', n: 0 }],
    [60, { key: 'notify.agoMinutes', n: 1 }],
    [59 * 60, { key: 'notify.agoMinutes', n: 59 }],
    [3600, { key: 'notify.agoHours', n: 1 }],
    [23 * 3600 + 3599, { key: 'notify.agoHours', n: 23 }],
    [86400, { key: 'notify.agoDays', n: 1 }],
    [9 * 86400, { key: 'notify.agoDays', n: 9 }],
  ])('%i s → %j', (seconds, want) => {
    expect(agoParts(new Date(now - seconds * 1000).toISOString(), now)).toEqual(want);
  });
  it('nothing without a time', () => {
    expect(agoParts(null, now)).toBeNull();
    expect(agoParts('not a time', now)).toBeNull();
  });
});

describe('customer keys and addresses', () => {
  it.each([
    [{ phone: '0551234567', name: 'Amine' }, '0551234567'],
    [{ phone: '', name: 'Sara K' }, 'name:Sara K'],
    [{ phone: null, name: ' Sara ' }, 'name:Sara'],
    [{ phone: '', name: '' }, null],
  ])('%j → %j', (customer, want) => {
    expect(customerKey(customer)).toBe(want);
  });
  it('round-trips through the address and names the route', () => {
    for (const key of ['0551234567', 'name:Sara K', 'name:أمين/2', 'name:100%']) {
      expect(customerKeyFromHash(customerHash(key))).toBe(key);
    }
    expect(customerRepairsPath('name:Sara K')).toBe('/customers/name%3ASara%20K/repairs');
    expect(customerKeyFromHash('#/clients')).toBeNull();
    expect(customerKeyFromHash('#/clients/%E0%A4')).toBeNull();
  });
});

describe('the intake notice of a known phone', () => {
  const reply = (statuses, owed) => ({ items: statuses.map((status) => ({ status })), owed });
  it.each([
    [reply([], 0), null],
    [reply(['PICKED_UP', 'NOT_REPAIRED'], 0), null],
    [reply(['IN_PROGRESS', 'PICKED_UP'], 0), { inShop: 1, owed: 0 }],
    [reply(['COMPLETED', 'DEPOSITED'], 1500), { inShop: 2, owed: 1500 }],
    [reply(['PICKED_UP'], 2000), { inShop: 0, owed: 2000 }],
    [undefined, null],
  ])('%j → %j', (r, want) => {
    expect(customerNotice(r)).toEqual(want);
  });
});

describe('the template preview', () => {
  const values = { client: 'Amine', appareil: 'Galaxy A52', vide: '', reste: `1${NBSP}000 DA` };
  // The same cases as the server's filling.
  it.each([
    ['Bonjour {client}, votre {appareil} est prêt.', 'Bonjour Amine, votre Galaxy A52 est prêt.'],
    ['{client}{client}', 'AmineAmine'],
    ['Reste : {reste}', `Reste : 1${NBSP}000 DA`],
    ['Code {inconnu} et {CLIENT}', 'Code {inconnu} et {CLIENT}'],
    ['Accolade { seule et {client}', 'Accolade { seule et Amine'],
    ['{ {client} }', '{ Amine }'],
    ['fin ouverte {client', 'fin ouverte {client'],
    ['{}', '{}'],
    ['{{client}}', '{Amine}'],
    ['Bonjour {vide}, ça va', 'Bonjour, ça va'],
    ['Bonjour   {vide}  !', 'Bonjour  !'],
    ['{vide} début', 'début'],
    ['Merci\n{vide} {vide}\n{vide}', 'Merci'],
    ['a\n\n b \nc', 'a\n\nb\nc'],
    ['', ''],
    ['{toString} {constructor}', '{toString} {constructor}'],
  ])('%j → %j', (text, want) => {
    expect(fillTemplate(text, values)).toBe(want);
  });
  it('fills the example with the shop and money of the language', () => {
    const profile = { name: 'Atelier', phone: '0550', openingHours: '9h-18h', refPrefix: 'RP' };
    expect(previewValues(profile, 'fr')).toMatchObject({ reference: 'RP-0042', reste: `2${NBSP}500 DA`, magasin: 'Atelier', telephone: '0550', horaires: '9h-18h' });
    expect(previewValues(profile, 'ar').reste).toBe(`2${NBSP}500 د.ج`);
  });
});
