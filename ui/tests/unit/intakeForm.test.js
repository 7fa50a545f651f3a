import { describe, expect, it } from 'vitest';
import {
  BUILT_IN_ISSUE_KEYS, BUILT_IN_MODELS, emptyForm, hasTypedData, intakeBody, intakeProblems, pickedTechnician,
  showIssue2, showIssue3, suggestions,
} from '../../src/repairs/intake/intakeForm.js';
import { setLang, t } from '../../src/lib/i18n.js';

const base = { deviceModel: 'iPhone 11', issue: 'Écran cassé', technicianName: 'Karim' };
const form = (over = {}) => ({ ...emptyForm(), ...base, ...over });

describe('suggestion lists', () => {
  it('holds the built-in texts, the apostrophe being typographic', () => {
    expect(BUILT_IN_MODELS).toHaveLength(14);
    expect(BUILT_IN_MODELS[0]).toBe('iPhone 11');
    expect(BUILT_IN_MODELS.at(-1)).toBe('Huawei P30');
    const issues = [
      'Flash', 'FRP', 'Flash + FRP', 'Écran cassé', 'Batterie', 'Problème de charge', 'Ne s\u2019allume pas',
    ];
    expect(BUILT_IN_ISSUE_KEYS.map((key) => t(key))).toEqual(issues);
    // The shop's trade words, offered the same in Arabic.
    setLang('ar');
    try {
      expect(BUILT_IN_ISSUE_KEYS.map((key) => t(key))).toEqual(issues);
    } finally {
      setLang('fr');
    }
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
    const { unlockMode, condition, ...texts } = emptyForm();
    expect(unlockMode).toBe('text');
    expect(condition).toEqual([]);
    expect(Object.values(texts).every((v) => v === '')).toBe(true);
  });
});

describe('visibility', () => {
  it.each([
    [{ issue: '', issue2: '' }, false, false],
    [{ issue: '   ', issue2: 'x' }, false, false],
    [{ issue: 'Flash', issue2: '' }, true, false],
    [{ issue: 'Flash', issue2: ' ' }, true, false],
    [{ issue: 'Flash', issue2: 'FRP' }, true, true],
  ])('%j: issue 2 %s, issue 3 %s', (f, two, three) => {
    expect(showIssue2(f)).toBe(two);
    expect(showIssue3(f)).toBe(three);
  });
});

describe('problems before sending', () => {
  it.each([
    ['a complete form', {}, {}],
    ['an empty form', { deviceModel: '', issue: '', technicianName: '' },
      { deviceModel: 'repair.modelRequired', issue: 'repair.issueRequired', technicianName: 'repair.technicianRequired' }],
    ['blank texts', { deviceModel: '  ', issue: '\t', technicianName: ' ' },
      { deviceModel: 'repair.modelRequired', issue: 'repair.issueRequired', technicianName: 'repair.technicianRequired' }],
    ['readable amounts', { price: '8 500', deposit: '2\u00A0000', partCost: '12,5' }, {}],
    ['blank amounts', { price: '', deposit: '  ', partCost: '' }, {}],
    ['unreadable amounts', { price: '8500DA', deposit: 'mille', partCost: '3 800' },
      { price: 'repair.amountUnreadable', deposit: 'repair.amountUnreadable' }],
    ['only a bad part cost', { partCost: '1,5,5' }, { partCost: 'repair.amountUnreadable' }],
  ])('%s', (_, over, want) => {
    expect(intakeProblems(form(over))).toEqual(want);
  });

  it('lists its problems in the order of the fields', () => {
    const all = intakeProblems({ ...emptyForm(), price: 'x', deposit: 'y', partCost: 'z' });
    expect(Object.keys(all)).toEqual(['deviceModel', 'issue', 'technicianName', 'price', 'deposit', 'partCost']);
  });
});

describe('typed data', () => {
  it.each([
    ['an empty form', [], {}, false],
    ['spaces only', [], { customerName: '   ', notes: '\n' }, false],
    ['the lone technician chosen by the form', ['Karim'], { technicianName: 'Karim' }, false],
    ['a technician picked among two', ['Karim', 'Yacine'], { technicianName: 'Yacine' }, true],
    ['another technician than the lone one', ['Karim'], { technicianName: '' }, true],
    ['a technician typed', [], { technicianName: 'Ali' }, true],
    ['a model', [], { deviceModel: 'i' }, true],
    ['a note', [], { notes: 'rayé' }, true],
    ['a deposit', [], { deposit: '0' }, true],
    ['a hidden issue 3', [], { issue3: 'x' }, true],
  ])('%s: %s', (_, technicians, over, want) => {
    expect(hasTypedData({ ...emptyForm(technicians), ...over }, technicians)).toBe(want);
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
