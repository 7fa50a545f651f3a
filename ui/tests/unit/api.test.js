import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError, apiRequest, errorText, lockSession, onPinRequired, publicRequest, queryText, verifyPin } from '../../src/lib/api.js';
import { setLang } from '../../src/lib/i18n.js';

function reply(status, body, { json = true } = {}) {
  return new Response(json ? JSON.stringify(body) : body, { status, headers: { 'Content-Type': 'application/json' } });
}

describe('query text', () => {
  it.each([
    [{}, ''],
    [undefined, ''],
    [{ a: null, b: undefined, c: '' }, ''],
    [{ q: 'a b', page: 2, zero: 0, no: false }, '?q=a+b&page=2&zero=0&no=false'],
    [{ q: '&=?' }, '?q=%26%3D%3F'],
  ])('%j', (q, want) => {
    expect(queryText(q)).toBe(want);
  });
});

describe('apiRequest', () => {
  let calls;
  beforeEach(() => {
    calls = [];
  });
  afterEach(() => vi.unstubAllGlobals());
  const serve = (res) => vi.stubGlobal('fetch', async (url, init) => { calls.push({ url, init }); return res(); });

  it('sends the session header always and the content type only with a body', async () => {
    serve(() => reply(200, { ok: 1 }));
    await apiRequest('/repairs', { query: { q: 'x' } });
    await apiRequest('/repairs', { method: 'POST', body: { a: 1 } });
    expect(calls[0].url).toBe('/api/repairs?q=x');
    expect(calls[0].init.method).toBe('GET');
    expect(calls[0].init.headers).toEqual({ 'X-Session': '' });
    expect(calls[1].init.headers['Content-Type']).toBe('application/json');
    expect(calls[1].init.body).toBe('{"a":1}');
  });

  it('sends bytes as they are with their content type, in place of a JSON body', async () => {
    serve(() => reply(200, { ok: true }));
    const file = new File([new Uint8Array([0x50, 0x4b])], 'a.nrvbak');
    await apiRequest('/backup/restore', { method: 'POST', bytes: file, contentType: 'application/zip', body: { ignored: 1 } });
    await apiRequest('/x', { method: 'POST', bytes: file });
    expect(calls[0].init.body).toBe(file);
    expect(calls[0].init.headers).toEqual({ 'X-Session': '', 'Content-Type': 'application/zip' });
    expect(calls[1].init.headers['Content-Type']).toBe('application/octet-stream');
  });

  it('gives nothing for 204 and the parsed JSON for other successes', async () => {
    serve(() => new Response(null, { status: 204 }));
    expect(await apiRequest('/x')).toBeUndefined();
    serve(() => reply(201, { id: 'a' }));
    expect(await apiRequest('/x', { method: 'POST', body: {} })).toEqual({ id: 'a' });
  });

  it.each([
    ['message text', 400, { statusCode: 400, message: 'PAYMENT_LOCKED' }, true, 'PAYMENT_LOCKED'],
    ['message list', 400, { message: ['PRICE_REQUIRED', 'other'] }, true, 'PRICE_REQUIRED'],
    ['no message', 500, { statusCode: 500 }, true, 'ERROR'],
    ['not JSON', 502, 'Bad gateway', false, 'ERROR'],
  ])('an error reply with %s raises ApiError', async (_, status, body, json, code) => {
    serve(() => reply(status, body, { json }));
    const err = await apiRequest('/x').catch((e) => e);
    expect(err).toBeInstanceOf(ApiError);
    expect(err.status).toBe(status);
    expect(err.code).toBe(code);
    expect(err.data).toEqual(json ? body : {});
  });
});

describe('publicRequest', () => {
  afterEach(() => vi.unstubAllGlobals());
  it('posts with a body, gets without, never sends the session and gives the body whatever the status', async () => {
    const calls = [];
    vi.stubGlobal('fetch', async (url, init) => { calls.push({ url, init }); return reply(401, { message: 'NO' }); });
    expect(await publicRequest('/pin/verify', { pin: '1234' })).toEqual({ message: 'NO' });
    await publicRequest('/status');
    expect(calls[0].init).toMatchObject({ method: 'POST', body: '{"pin":"1234"}' });
    expect(calls[0].init.headers['X-Session']).toBeUndefined();
    expect(calls[1].init).toEqual({ method: 'GET' });
  });
});

describe('the PIN the server asks for', () => {
  afterEach(() => vi.unstubAllGlobals());
  const locked = () => reply(423, { message: 'PIN_REQUIRED', statusCode: 423 });

  it('a 423 tells every listener, then raises as any error does; other replies tell nobody', async () => {
    const heard = [];
    const stopA = onPinRequired(() => heard.push('a'));
    const stopB = onPinRequired(() => heard.push('b'));
    try {
      vi.stubGlobal('fetch', async () => locked());
      const err = await apiRequest('/repairs').catch((e) => e);
      expect(err).toBeInstanceOf(ApiError);
      expect([err.status, err.code]).toEqual([423, 'PIN_REQUIRED']);
      expect(heard).toEqual(['a', 'b']);
      for (const status of [200, 400, 401, 404, 429]) {
        vi.stubGlobal('fetch', async () => reply(status, { message: 'X', statusCode: status }));
        await apiRequest('/repairs').catch(() => {});
      }
      expect(heard).toEqual(['a', 'b']);
      stopA();
      vi.stubGlobal('fetch', async () => locked());
      await apiRequest('/repairs').catch(() => {});
      expect(heard).toEqual(['a', 'b', 'b']);
    } finally {
      stopA();
      stopB();
    }
  });

  it('verifyPin posts the PIN with the session and gives the reply whatever its status', async () => {
    const calls = [];
    vi.stubGlobal('fetch', async (url, init) => { calls.push({ url, init }); return reply(429, { message: 'PIN_LOCKED', retryAfter: 4 }); });
    expect(await verifyPin('2468')).toEqual({ message: 'PIN_LOCKED', retryAfter: 4 });
    expect(calls).toEqual([{
      url: '/api/pin/verify',
      init: { method: 'POST', headers: { 'Content-Type': 'application/json', 'X-Session': '' }, body: '{"pin":"2468"}' },
    }]);
  });

  it('lockSession posts to the session and swallows a failure', async () => {
    const calls = [];
    vi.stubGlobal('fetch', async (url, init) => { calls.push({ url, method: init.method }); throw new TypeError('offline'); });
    await expect(lockSession()).resolves.toBeUndefined();
    expect(calls).toEqual([{ url: '/api/session/lock', method: 'POST' }]);
  });
});

describe('errorText', () => {
  afterEach(() => setLang('fr'));
  it.each([
    ['fr', 'PAYMENT_LOCKED', 'Dossier entièrement payé : plus aucune modification possible.'],
    ['fr', 'NO_SESSION', "Cette fenêtre n'est plus reliée au logiciel : fermez-la et rouvrez le logiciel."],
    ['fr', 'DEVICE_REQUIRED', 'Indiquez le modèle du téléphone.'],
    ['fr', 'SOME_FUTURE_CODE', 'Une erreur est survenue'],
    ['ar', 'NOT_FOUND', 'العنصر غير موجود.'],
    ['ar', 'METHOD', 'عملية غير مدعومة: لم يتغيّر أي شيء.'],
    ['ar', 'SOME_FUTURE_CODE', 'حدث خطأ'],
    ['fr', 'PIN_REQUIRED', 'Logiciel verrouillé : entrez votre code PIN pour continuer.'],
    ['ar', 'PIN_REQUIRED', 'البرنامج مقفل: أدخل رمز PIN للمتابعة.'],
    ['fr', 'PIN_WRONG', 'Code PIN actuel incorrect.'],
    ['ar', 'PIN_WRONG', 'رمز PIN الحالي غير صحيح.'],
  ])('%s %s', (lang, code, want) => {
    setLang(lang);
    expect(errorText(new ApiError(400, code, {}))).toBe(want);
  });
});
