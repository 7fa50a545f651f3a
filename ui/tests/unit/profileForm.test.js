import { describe, expect, it } from 'vitest';
import { formFromProfile, profileBody, shopWarrantyProblem, withTechnician } from '../../src/settings/profileForm.js';

const base = formFromProfile({
  name: 'Atelier', address: '1 rue', city: 'Oran', phone: '0550', email: '', openingHours: '9h',
  technicians: ['Karim'], deviceModels: ['iPhone 11'], issuePresets: ['Flash'], showQuoteToCustomer: true,
});

describe('profile save body', () => {
  it('leaves an empty e-mail out and sends the other members', () => {
    expect(profileBody(base)).toEqual({
      storeName: 'Atelier', address: '1 rue', city: 'Oran', phone: '0550', openingHours: '9h',
      showQuoteToCustomer: true, technicians: ['Karim'], deviceModels: ['iPhone 11'], issuePresets: ['Flash'],
      warrantyDays: 0,
    });
    expect(profileBody({ ...base, email: 'a@b.dz' }).email).toBe('a@b.dz');
  });

  it('trims technicians and drops empty ones', () => {
    const form = { ...base, technicians: withTechnician(withTechnician([], 0, '  Karim  '), 1, '') };
    expect(profileBody(form).technicians).toEqual(['Karim']);
  });

  it('keeps two technician slots at most', () => {
    expect(withTechnician(['a', 'b', 'c'], 1, 'x')).toEqual(['a', 'x']);
    expect(withTechnician([], 1, 'y')).toEqual(['', 'y']);
  });

  it('reads a profile with missing members as empty fields', () => {
    expect(formFromProfile({})).toEqual({
      name: '', address: '', city: '', phone: '', email: '', openingHours: '',
      technicians: [], deviceModels: [], issuePresets: [], showQuoteToCustomer: false, warrantyDays: '0',
    });
    expect(formFromProfile({ warrantyDays: 30 }).warrantyDays).toBe('30');
  });

  it.each([
    ['30', 30, null],
    [' 365 ', 365, null],
    ['', 0, null],
    ['366', undefined, 'device.warrantyInvalid'],
    ['-1', undefined, 'device.warrantyInvalid'],
    ['7,5', undefined, 'device.warrantyInvalid'],
    ['trente', undefined, 'device.warrantyInvalid'],
  ])('the shop warranty %j is sent as %j', (typed, sent, problem) => {
    const form = { ...base, warrantyDays: typed };
    expect(profileBody(form).warrantyDays).toBe(sent);
    expect(shopWarrantyProblem(form)).toBe(problem);
  });
});
