import { describe, expect, it } from 'vitest';
import {
  BUILT_IN_ISSUES, BUILT_IN_MODELS, emptyForm, intakeBody, phoneSpansBoth, pickedTechnician,
  showIssue2, showIssue3, suggestions,
} from '../../src/repairs/intakeForm.js';

const base = { deviceModel: 'iPhone 11', issue: 'Écran cassé', technicianName: 'Karim' };
const form = (over = {}) => ({ ...emptyForm(), ...base, ...over });

describe('suggestion lists', () => {
  it('holds the built-in texts, the apostrophe being typographic', () => {
    expect(BUILT_IN_MODELS).toHaveLength(14);
    expect(BUILT_IN_MODELS[0]).toBe('iPhone 11');
    expect(BUILT_IN_MODELS.at(-1)).toBe('Huawei P30');
    expect(BUILT_IN_ISSUES).toEqual([
      'Flash', 'FRP', 'Flash + FRP', 'Écran cassé', 'Batterie', 'Problème de charge', 'Ne s\u2019allume pas',
    ]);
  });

  it.each([
    ['an empty list', [], BUILT_IN_MODELS],
    ['no list', undefined, BUILT_IN_MODELS],
    ['only blank names', ['', '  '], BUILT_IN_MODELS],
    ['the shop list', ['Nokia 3310', 'Pixel 7'], ['Nokia 3310', 'Pixel 7']],
    ['the shop list without duplicates and blanks', ['Pixel 7', '', 'Pixel 7'], ['Pixel 7']],
  ])('%s gives %j', (_, list, want) => {
    expect(suggestions(list, BUILT_IN_MODELS)).toEqual(want);
  });
});

describe('technician of the form', () => {
  it.each([
    [[], '', ''],
    [[], ' Jean ', ' Jean '],
    [['Karim'], '', 'Karim'],
    [['Karim', 'Yacine'], '', ''],
    [['Karim', 'Yacine'], ' yacine ', 'Yacine'],
    [['Karim', 'Yacine'], 'Ali', ''],
    [['Karim'], 'Ali', 'Karim'],
  ])('list %j with %j holds %j', (list, current, want) => {
    expect(pickedTechnician(list, current)).toBe(want);
  });

  it('an empty form preselects a lone technician only', () => {
    expect(emptyForm(['Karim']).technicianName).toBe('Karim');
    expect(emptyForm(['Karim', 'Yacine']).technicianName).toBe('');
    expect(Object.values(emptyForm()).every((v) => v === '')).toBe(true);
  });
});

describe('visibility', () => {
  it.each([
    [{ issue: '', issue2: '' }, false, false, true],
    [{ issue: '   ', issue2: 'x' }, false, false, true],
    [{ issue: 'Flash', issue2: '' }, true, false, true],
    [{ issue: 'Flash', issue2: ' ' }, true, false, true],
    [{ issue: 'Flash', issue2: 'FRP' }, true, true, false],
  ])('%j: issue 2 %s, issue 3 %s, phone across %s', (f, two, three, across) => {
    expect(showIssue2(f)).toBe(two);
    expect(showIssue3(f)).toBe(three);
    expect(phoneSpansBoth(f)).toBe(across);
  });
});

describe('intake body', () => {
  it('leaves every blank field out and trims the technician', () => {
    expect(intakeBody(form({ technicianName: '  Karim  ', customerName: '  ', notes: '' }))).toEqual({
      deviceModel: 'iPhone 11', issue: 'Écran cassé', technicianName: 'Karim',
    });
  });

  it('sends texts as typed', () => {
    const body = intakeBody(form({
      issue: ' Flash ', issue2: 'FRP', issue3: 'Batterie', customerName: 'Amine', customerPhone: '0551 23 45 67', notes: 'rayé\ncoque',
    }));
    expect(body).toMatchObject({
      issue: ' Flash ', issue2: 'FRP', issue3: 'Batterie', customerName: 'Amine', customerPhone: '0551 23 45 67', notes: 'rayé\ncoque',
    });
  });

  it.each([
    ['issue 2 under a cleared issue', { issue: '', issue2: 'FRP', issue3: 'X' }, ['issue2', 'issue3']],
    ['issue 3 under a cleared issue 2', { issue2: '', issue3: 'X' }, ['issue3']],
  ])('drops hidden text: %s', (_, over, absent) => {
    const body = intakeBody(form(over));
    for (const key of absent) expect(body).not.toHaveProperty(key);
  });

  it.each([
    ['8 500', 8500],
    ['1 250,6', 1251],
    ['0', 0],
    ['-200', -200],
    ['abc', null],
  ])('price and deposit %j are sent as %j', (typed, want) => {
    const body = intakeBody(form({ price: typed, deposit: typed }));
    expect(body.price).toBe(want);
    expect(body.deposit).toBe(want);
    expect(JSON.parse(JSON.stringify(body)).price).toBe(want);
  });

  it.each([[''], ['   ']])('a blank price and deposit (%j) are left out', (typed) => {
    const body = intakeBody(form({ price: typed, deposit: typed }));
    expect(body).not.toHaveProperty('price');
    expect(body).not.toHaveProperty('deposit');
  });

  it.each([
    ['3 800', 'Écran OLED', { partCost: 3800, partLabel: 'Écran OLED' }],
    ['3 800', '', { partCost: 3800 }],
    ['3 800', '  ', { partCost: 3800 }],
    ['-50', 'Remise', { partCost: -50, partLabel: 'Remise' }],
    ['0', 'Écran OLED', {}],
    ['0,4', 'Écran OLED', {}],
    ['', 'Écran OLED', {}],
    ['abc', 'Écran OLED', {}],
  ])('part cost %j with label %j sends %j', (cost, label, want) => {
    const body = intakeBody(form({ partCost: cost, partLabel: label }));
    const part = {};
    for (const key of ['partCost', 'partLabel']) if (key in body) part[key] = body[key];
    expect(part).toEqual(want);
  });
});
