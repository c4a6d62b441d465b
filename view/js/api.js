// Requests to the view's server. The cookie set when the page was opened
// goes with every request (and with the page's <img> and <video> too).

export class ApiError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

export async function getJson(path, options = {}) {
  const response = await fetch(path, { credentials: 'same-origin', signal: options.signal, priority: options.priority || 'auto' });
  const text = await response.text();
  let body = null;
  try { body = text ? JSON.parse(text) : null; } catch (e) { body = null; }
  if (!response.ok) throw new ApiError(response.status, (body && body.error) || text.trim() || response.statusText);
  return body;
}

export async function postJson(path) {
  const response = await fetch(path, { method: 'POST', credentials: 'same-origin' });
  const body = await response.json().catch(() => null);
  if (!response.ok) throw new ApiError(response.status, (body && body.error) || response.statusText);
  return body;
}

export function query(params) {
  const parts = [];
  for (const [k, v] of Object.entries(params)) {
    if (v === undefined || v === null || v === '') continue;
    parts.push(`${encodeURIComponent(k)}=${encodeURIComponent(v)}`);
  }
  return parts.length ? `?${parts.join('&')}` : '';
}

export const rec = (id) => `/api/rec/${id}`;

// Calls fn at most once per animation frame, with the last arguments.
export function perFrame(fn) {
  let pending = null;
  return (...args) => {
    const first = pending === null;
    pending = args;
    if (first) requestAnimationFrame(() => { const a = pending; pending = null; fn(...a); });
  };
}

// Calls fn once calls have stopped for ms.
export function settled(fn, ms) {
  let timer = null;
  return (...args) => {
    clearTimeout(timer);
    timer = setTimeout(() => fn(...args), ms);
  };
}
