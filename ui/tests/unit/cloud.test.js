import { describe, expect, it } from 'vitest';
import { recoveryStep, trackingAddress } from '../../src/lib/cloud.js';

const CODE = 'K7QM4XPA2RT8WZC3NHJE5';

describe('trackingAddress', () => {
  it.each([
    ['connected', { connected: true, address: 'https://cloud.norvane-software.dz' }, CODE, `https://cloud.norvane-software.dz/s/${CODE}`],
    ['an address ending in a slash', { connected: true, address: 'https://cloud.example.dz/' }, CODE, `https://cloud.example.dz/s/${CODE}`],
    ['an address with a path', { connected: true, address: 'https://example.dz/norvane' }, CODE, `https://example.dz/norvane/s/${CODE}`],
    ['not connected', { connected: false, address: 'https://cloud.norvane-software.dz' }, CODE, ''],
    ['connected, a repair without a code', { connected: true, address: 'https://cloud.norvane-software.dz' }, '', ''],
    ['connected, no address', { connected: true, address: '' }, CODE, ''],
    ['a truthy connected that is not true', { connected: 'yes', address: 'https://cloud.norvane-software.dz' }, CODE, ''],
    ['no account', null, CODE, ''],
  ])('%s', (_, account, code, want) => expect(trackingAddress(account, code)).toBe(want));
});

describe('recoveryStep', () => {
  it.each([
    ['nothing yet', { state: 'idle', received: 0, total: 0, error: '' }, { kind: 'idle' }],
    ['running', { state: 'running', received: 200, total: 1234, error: '' }, { kind: 'running', received: 200, total: 1234 }],
    ['running, the total not known yet', { state: 'running', received: 0, total: 0, error: '' }, { kind: 'running', received: 0, total: 0 }],
    ['running, figures unreadable', { state: 'running', received: 'x', total: -3 }, { kind: 'running', received: 0, total: 0 }],
    ['done', { state: 'done', received: 1234, total: 1234, error: '', repairs: 1200 }, { kind: 'done', repairs: 1200 }],
    ['failed', { state: 'failed', received: 400, total: 1234, error: 'CLOUD_UNREACHABLE' }, { kind: 'failed', error: 'CLOUD_UNREACHABLE' }],
    ['failed without a reason', { state: 'failed', error: '' }, { kind: 'failed', error: 'ERROR' }],
    ['an unknown state', { state: 'paused' }, { kind: 'idle' }],
    ['no reply', undefined, { kind: 'idle' }],
  ])('%s', (_, reply, want) => expect(recoveryStep(reply)).toEqual(want));
});
