import { vi } from 'vitest';

// Replaces fetch with a fake API. Every call is recorded as
// { method, path (without "/api"), body }, and
// `respond(method, path, body)` gives its [status, reply], or a promise of
// them (a reply the test holds back). A JSON body is decoded; any other body
// (a file) is kept as sent, with its contentType. The path keeps its query.
export function stubApi(respond) {
  const calls = [];
  vi.stubGlobal('fetch', async (url, init = {}) => {
    const method = init.method ?? 'GET';
    const path = url.replace(/^\/api/, '');
    const type = init.headers?.['Content-Type'];
    const json = init.body === undefined || type === 'application/json';
    const body = init.body === undefined ? undefined : (json ? JSON.parse(init.body) : init.body);
    calls.push(json ? { method, path, body } : { method, path, body, contentType: type });
    const [status, reply] = await respond(method, path, body);
    return new Response(JSON.stringify(reply), { status });
  });
  return calls;
}

export const refused = (code) => [400, { message: code, statusCode: 400 }];
