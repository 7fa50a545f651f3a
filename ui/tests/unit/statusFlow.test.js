import { describe, expect, it } from 'vitest';
import {
  NEXT_STEP, needsPickupDialog, nextStep, receivedAmount, statusBody,
} from '../../src/repairs/rules/statusFlow.js';
import { STATUSES } from '../../src/lib/statuses.js';

describe('next step', () => {
  it.each([
    ['DEPOSITED', 'QUEUED'],
    ['QUEUED', 'IN_PROGRESS'],
    ['IN_PROGRESS', 'COMPLETED'],
    ['WAITING_PART', 'IN_PROGRESS'],
    ['COMPLETED', 'PICKED_UP'],
    ['PICKED_UP', null],
    ['NOT_REPAIRED', null],
    ['SOMETHING_ELSE', null],
    [undefined, null],
  ])('%s → %s', (status, want) => {
    expect(nextStep(status)).toBe(want);
  });

  it('covers every status and never leads to "not repaired"', () => {
    expect(Object.keys(NEXT_STEP).sort()).toEqual([...STATUSES].sort());
    expect(Object.values(NEXT_STEP)).not.toContain('NOT_REPAIRED');
  });
});

describe('pickup dialog condition', () => {
  it.each([
    ['price, balance owed', { price: 5000, balance: 3000 }, 'PICKED_UP', true],
    ['price, nothing owed', { price: 5000, balance: 0 }, 'PICKED_UP', false],
    ['no price', { price: null, balance: 0 }, 'PICKED_UP', false],
    ['price member absent', { balance: 500 }, 'PICKED_UP', false],
    ['price 0', { price: 0, balance: 0 }, 'PICKED_UP', false],
    ['another target', { price: 5000, balance: 3000 }, 'COMPLETED', false],
    ['not repaired', { price: 5000, balance: 3000 }, 'NOT_REPAIRED', false],
  ])('%s', (_, repair, target, want) => {
    expect(needsPickupDialog(repair, target)).toBe(want);
  });
});

describe('status body', () => {
  it.each([
    ['PICKED_UP', undefined, { status: 'PICKED_UP' }],
    ['NOT_REPAIRED', '', { status: 'NOT_REPAIRED' }],
    ['NOT_REPAIRED', '   ', { status: 'NOT_REPAIRED' }],
    ['NOT_REPAIRED', '  Pièce indisponible ', { status: 'NOT_REPAIRED', reason: 'Pièce indisponible' }],
  ])('%s with %j', (status, reason, want) => {
    expect(statusBody(status, reason)).toStrictEqual(want);
  });
});

describe('the amount received at pickup', () => {
  it.each([
    ['', 3000, { error: 'pickupNeedAmount' }],
    ['   ', 3000, { error: 'pickupNeedAmount' }],
    [null, 3000, { error: 'pickupNeedAmount' }],
    ['0', 3000, { error: 'pickupNeedAmount' }],
    ['beaucoup', 3000, { error: 'pickupBadAmount' }],
    ['1000DA', 3000, { error: 'pickupBadAmount' }],
    ['-5', 3000, { error: 'pickupBadAmount' }],
    ['3001', 3000, { error: 'pickupTooMuch' }],
    ['27 000', 27000, { amount: 27000 }],
    ['1 250,6', 3000, { amount: 1251 }],
    ['1', 3000, { amount: 1 }],
  ])('%j against a balance of %i reads %j', (text, balance, want) => {
    expect(receivedAmount(text, balance)).toStrictEqual(want);
  });
});
