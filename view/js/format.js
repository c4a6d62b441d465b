// Numbers, sizes and times as the page shows them.

export function bytes(n) {
  if (n === undefined || n === null) return '–';
  const units = ['B', 'KB', 'MB', 'GB', 'TB'];
  let u = 0;
  let v = n;
  while (v >= 1000 && u < units.length - 1) { v /= 1000; u += 1; }
  return `${u === 0 ? v : v.toFixed(v < 10 ? 2 : v < 100 ? 1 : 0)} ${units[u]}`;
}

export function count(n) {
  return n === undefined || n === null ? '–' : n.toLocaleString('en-US');
}

export function duration(seconds) {
  if (seconds === undefined || seconds === null) return '–';
  if (seconds < 60) return `${seconds.toFixed(seconds < 10 ? 2 : 1)} s`;
  const s = Math.round(seconds);
  const h = Math.floor(s / 3600);
  const m = Math.floor((s % 3600) / 60);
  const r = s % 60;
  const two = (x) => String(x).padStart(2, '0');
  return h ? `${h}:${two(m)}:${two(r)}` : `${m}:${two(r)}`;
}

export function bitrate(bitsPerSecond) {
  if (bitsPerSecond >= 1e6) return `${(bitsPerSecond / 1e6).toFixed(1)} Mbit/s`;
  if (bitsPerSecond >= 1e3) return `${Math.round(bitsPerSecond / 1e3)} kbit/s`;
  return `${Math.round(bitsPerSecond)} bit/s`;
}

// The span of a row of the archive: its first and last time as the frames
// show them, or the seconds from the start for files without a clock.
export function span(row) {
  const t = row.time;
  if (!t) return '–';
  if (t.wall_clock) return `${t.first.slice(0, 19)} – ${t.last.slice(11, 19)}`;
  return `${t.start.toFixed(2)} – ${t.end.toFixed(2)} s`;
}

export function list(values) {
  return values && values.length ? values.join(', ') : '–';
}

export function el(tag, attrs = {}, ...children) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) {
    if (v === undefined || v === null || v === false) continue;
    if (k === 'class') e.className = v;
    else if (k === 'text') e.textContent = v;
    else if (k.startsWith('on')) e.addEventListener(k.slice(2), v);
    else if (k === 'dataset') Object.assign(e.dataset, v);
    else e.setAttribute(k, v === true ? '' : v);
  }
  for (const c of children) {
    if (c === null || c === undefined || c === false) continue;
    e.append(c instanceof Node ? c : document.createTextNode(String(c)));
  }
  return e;
}

export function status(row) {
  if (row.state === 'failed') return { cls: 'bad', text: row.error || 'unreadable' };
  if (row.state !== 'done') return { cls: 'wait', text: row.state === 'reading' ? `reading ${Math.round((row.progress || 0) * 100)}%` : 'waiting' };
  if (row.clean) return { cls: 'good', text: row.notes ? `clean, ${row.notes} note${row.notes > 1 ? 's' : ''}` : 'clean' };
  return { cls: 'damaged', text: `${count(row.problems)} problem${row.problems === 1 ? '' : 's'}` };
}
