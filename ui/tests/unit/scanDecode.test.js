import { describe, expect, it } from 'vitest';
import { decodeScan, decodeTrackingAddress, referenceParts } from '../../src/repairs/scan/scanDecode.js';

const ref = (prefix, number, text) => ({ prefix, number, text });

describe('decodeScan', () => {
  it.each([
    // As printed, and as a person types it.
    ['TR-0034', ref('TR', 34, 'TR-0034')],
    ['tr-0034', ref('TR', 34, 'TR-0034')],
    ['  #TR-0034 ', ref('TR', 34, 'TR-0034')],
    ['TR-34', ref('TR', 34, 'TR-0034')],
    ['TR-12345', ref('TR', 12345, 'TR-12345')],
    ['TR-2024-0007', ref('TR-2024', 7, 'TR-2024-0007')],
    // The number alone.
    ['0034', ref(null, 34, '0034')],
    ['34', ref(null, 34, '0034')],
    ['#34', ref(null, 34, '0034')],
    ['1234567', ref(null, 1234567, '1234567')],
    ['TR-0551234567', ref('TR', 551234567, 'TR-551234567')],
    // A US-layout scanner on a French AZERTY PC: the number row and ")" for "-".
    ['TR)àà"\'', ref('TR', 34, 'TR-0034')],
    ['tr)àà"\'', ref('TR', 34, 'TR-0034')],
    ['TR)&é"\'', ref('TR', 1234, 'TR-1234')],
    ['TR)(-è_', ref('TR', 5678, 'TR-5678')],
    ['TR)çà&é', ref('TR', 9012, 'TR-9012')],
    ['àà"\'', ref(null, 34, '0034')],
    // Its letters move too: A and Q, Z and W swap, M comes as "," ("?" with Shift).
    ['QB)àà&é', ref('AB', 12, 'AB-0012')],
    ['WA)àà&é', ref('ZQ', 12, 'ZQ-0012')],
    ['?Q)àà&é', ref('MA', 12, 'MA-0012')],
  ])('%j → %j', (typed, want) => expect(decodeScan(typed)).toEqual(want));

  it.each([
    [''],
    ['   '],
    [null],
    ['iphone'],
    ['TR-'],
    ['TR 0034'],
    ['TR-00a4'],
    ['-0034'],
    ['0551 23 45 67'],
    ['0551234567'],
    ['12345678'],
    ['99999999999999999'],
  ])('%j is no reference', (typed) => expect(decodeScan(typed)).toBeNull());
});

describe('referenceParts', () => {
  it.each([
    ['TR-0034', { prefix: 'TR', number: 34 }],
    ['tr-0034', { prefix: 'TR', number: 34 }],
    ['AB-2024-0100', { prefix: 'AB-2024', number: 100 }],
    ['0034', null],
    ['', null],
    [undefined, null],
  ])('%j → %j', (reference, want) => expect(referenceParts(reference)).toEqual(want));
});

// What AZERTY makes of the keys a US-layout scanner presses for each character.
const US_ON_AZERTY = {
  ':': 'M', '/': '!', '.': ':', ',': ';', m: ',', M: '?', '-': ')',
  1: '&', 2: 'é', 3: '"', 4: "'", 5: '(', 6: '-', 7: 'è', 8: '_', 9: 'ç', 0: 'à',
  a: 'q', q: 'a', z: 'w', w: 'z', A: 'Q', Q: 'A', Z: 'W', W: 'Z',
};
const onAzerty = (text) => [...text].map((c) => US_ON_AZERTY[c] ?? c).join('');

describe('decodeTrackingAddress', () => {
  const CODE = 'K7QM4XPA2RT8WZC3NHJE5';
  it.each([
    // As the ticket's QR code holds it, on any service address.
    [`https://cloud.norvane-software.dz/s/${CODE}`, CODE],
    [`http://127.0.0.1:8080/s/${CODE}`, CODE],
    [`https://shop.example.dz/suivi/s/${CODE}`, CODE],
    [`HTTPS://CLOUD.NORVANE-SOFTWARE.DZ/S/${CODE}`.replace('/S/', '/s/'), CODE],
    // Any letter case, spaces around, a slash, a query or a fragment after it.
    [`  https://cloud.norvane-software.dz/s/${CODE.toLowerCase()}\n`, CODE],
    [`https://cloud.norvane-software.dz/s/${CODE}/`, CODE],
    [`https://cloud.norvane-software.dz/s/${CODE}?from=qr#top`, CODE],
    // Typed by a US-layout scanner on an AZERTY PC.
    [onAzerty(`https://cloud.norvane-software.dz/s/${CODE}`), CODE],
    [onAzerty(`http://127.0.0.1:8080/s/${CODE}`), CODE],
  ])('%j → %j', (text, code) => expect(decodeTrackingAddress(text)).toBe(code));

  it.each([
    ['a reference', 'TR-0034'],
    ['no scheme', `cloud.norvane-software.dz/s/${CODE}`],
    ['another scheme', `ftp://cloud.norvane-software.dz/s/${CODE}`],
    ['a code one short', `https://cloud.norvane-software.dz/s/${CODE.slice(1)}`],
    ['a code one long', `https://cloud.norvane-software.dz/s/${CODE}A`],
    ['a look-alike letter', `https://cloud.norvane-software.dz/s/${CODE.slice(1)}O`],
    ['a zero', `https://cloud.norvane-software.dz/s/${CODE.slice(1)}0`],
    ['not under /s/', `https://cloud.norvane-software.dz/t/${CODE}`],
    ['more path after it', `https://cloud.norvane-software.dz/s/${CODE}/edit`],
    ['nothing', ''],
    ['absent', undefined],
  ])('%s is no tracking address', (_, text) => expect(decodeTrackingAddress(text)).toBe(null));
});
