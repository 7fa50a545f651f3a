import { vi } from 'vitest';

// Replaces fetch with a fake API. Every call is recorded as
// { method, path (without "/api"), body (decoded) }, and
// `respond(method, path, body)` gives its [status, reply].
export function stubApi(respond) {
  const calls = [];
  vi.stubGlobal('fetch', async (url, init = {}) => {
    const method = init.method ?? 'GET';
    const path = url.replace(/^\/api/, '');
    const body = init.body === undefined ? undefined : JSON.parse(init.body);
    calls.push({ method, path, body });
    const [status, reply] = respond(method, path, body);
    return new Response(JSON.stringify(reply), { status });
  });
  return calls;
}

export const refused = (code) => [400, { message: code, statusCode: 400 }];
