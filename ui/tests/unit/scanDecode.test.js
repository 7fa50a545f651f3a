import { describe, expect, it } from 'vitest';
import { decodeScan, referenceParts } from '../../src/repairs/scanDecode.js';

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
