import { describe, expect, it } from 'vitest';
import { formFromProfile, profileBody, withTechnician } from '../../src/settings/profileForm.js';

const base = formFromProfile({
  name: 'Atelier', address: '1 rue', city: 'Oran', phone: '0550', email: '', openingHours: '9h',
  technicians: ['Karim'], deviceModels: ['iPhone 11'], issuePresets: ['Flash'], showQuoteToCustomer: true,
});

describe('profile save body', () => {
  it('leaves an empty e-mail out and sends the other members', () => {
    expect(profileBody(base)).toEqual({
      storeName: 'Atelier', address: '1 rue', city: 'Oran', phone: '0550', openingHours: '9h',
      showQuoteToCustomer: true, technicians: ['Karim'], deviceModels: ['iPhone 11'], issuePresets: ['Flash'],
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
      technicians: [], deviceModels: [], issuePresets: [], showQuoteToCustomer: false,
    });
  });
});
