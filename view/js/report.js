// A printable report of one recording or of the archive: the facts, a sheet
// of key pictures, the timeline, check's problems and the SHA-256 of each
// file, computed when asked for, with how far it got.

import { getJson, postJson, query, rec } from './api.js';
import * as fmt from './format.js';
import { frameRates, secondsTicks, utcTicks } from './timeline.js';

const el = fmt.el;
const d3 = window.d3;
const MOST_PROBLEMS = 2000;

function shaCell(id) {
  const cell = el('span', { class: 'sha', dataset: { id } });
  const button = el('button', { class: 'noprint', text: 'compute', onclick: () => start() });
  const bar = el('progress', { class: 'noprint', max: 1, value: 0, hidden: true });
  const text = el('code', {});
  cell.append(text, bar, button);
  const show = (s) => {
    if (s.state === 'done') { text.textContent = s.sha256; button.hidden = true; bar.hidden = true; cell.dataset.sha256 = s.sha256; return true; }
    if (s.state === 'failed') { text.textContent = `failed: ${s.error}`; button.hidden = false; bar.hidden = true; return true; }
    if (s.state === 'none') return true;
    button.hidden = true;
    bar.hidden = false;
    bar.value = s.total ? s.done / s.total : 0;
    text.textContent = s.state === 'waiting' ? 'waiting… ' : `${Math.round(100 * bar.value)}% `;
    return false;
  };
  const follow = async () => {
    for (;;) {
      const s = await getJson(`${rec(id)}/sha256`);
      if (show(s)) return;
      await new Promise((r) => setTimeout(r, 250));
    }
  };
  const start = async () => { show(await postJson(`${rec(id)}/sha256`)); follow(); };
  getJson(`${rec(id)}/sha256`).then((s) => { if (!show(s)) follow(); });
  cell.start = start;
  return cell;
}

function header(title) {
  return el('div', { class: 'report-head' },
    el('h1', { text: title }),
    el('div', { class: 'report-meta', text: `framesift view · made ${d3.timeFormat('%Y-%m-%d %H:%M')(new Date())}` }),
    el('button', { class: 'noprint primary', text: 'Print', onclick: () => window.print() }));
}

export async function showArchiveReport(main) {
  let got = await getJson('/api/archive');
  while (got.done < got.total) {
    main.replaceChildren(el('p', { class: 'loading', text: `Reading ${got.done} / ${got.total} files…` }));
    await new Promise((r) => setTimeout(r, 400));
    got = await getJson('/api/archive');
  }
  const rows = got.rows;
  const cells = [];
  const table = el('table', { class: 'report-table' },
    el('thead', {}, el('tr', {}, ...['file', 'format', 'time span', 'duration', 'size', 'status', 'SHA-256'].map((t) => el('th', { text: t })))),
    el('tbody', {}, ...rows.map((r) => {
      const st = fmt.status(r);
      const sha = r.state === 'done' ? shaCell(r.id) : el('span', {});
      if (r.state === 'done') cells.push(sha);
      return el('tr', { class: st.cls },
        el('td', {}, el('a', { href: `#/report/${r.id}`, text: r.file })), el('td', { text: r.format || '' }),
        el('td', { text: r.time ? fmt.span(r) : '' }), el('td', { text: r.time ? fmt.duration(r.time.seconds) : '' }),
        el('td', { class: 'num', text: fmt.bytes(r.size) }), el('td', {}, el('span', { class: `badge ${st.cls}`, text: st.text })),
        el('td', {}, sha));
    })));
  const damaged = rows.filter((r) => r.state === 'done' && !r.clean).length;
  const failed = rows.filter((r) => r.state === 'failed').length;
  main.replaceChildren(el('article', { class: 'report' },
    header('Archive report'),
    el('p', { text: `${rows.length} files, ${fmt.bytes(rows.reduce((a, r) => a + (r.size || 0), 0))}: ${rows.length - damaged - failed} clean, ${damaged} damaged, ${failed} unreadable or not recognised.` }),
    el('p', { class: 'noprint' }, el('button', { text: 'Compute every SHA-256', onclick: () => cells.forEach((c) => c.start()) })),
    table));
}

export async function showRecordingReport(main, id, setCrumbs) {
  let s = await getJson(rec(id));
  setCrumbs(s.file);
  while (s.state === 'reading' || s.state === 'waiting') {
    main.replaceChildren(el('p', { class: 'loading', text: 'Reading…' }));
    await new Promise((r) => setTimeout(r, 300));
    s = await getJson(rec(id));
  }
  if (s.state === 'failed') { main.replaceChildren(el('p', { class: 'bad', text: `${s.file}: ${s.error}` })); return; }
  const info = s.info;
  const st = fmt.status(s);
  const facts = el('table', { class: 'facts-table' }, el('tbody', {},
    ...[['file', s.file], ['size', `${fmt.bytes(s.size)} (${fmt.count(s.size)} bytes)`], ['SHA-256', shaCell(id)], ['format', s.title],
      ['video', `${fmt.list(info.video.codecs)} ${fmt.list(info.video.sizes)}${info.video.frame_rates.length ? `, ${info.video.frame_rates.join(', ')} fps` : ''}`],
      ['audio', info.audio.codecs.length ? `${fmt.list(info.audio.codecs)} ${info.audio.sample_rates.map((r) => `${r} Hz`).join(', ')}` : 'none'],
      [s.wall_clock ? 'recorded' : 'time', `${s.first_time} – ${s.last_time}${s.wall_clock ? '' : ' (no recorder clock)'}`],
      ['duration', fmt.duration(info.time ? info.time.seconds : null)],
      ['frames', `${fmt.count(info.frames.total)}: ${fmt.count(info.frames.video)} video (${fmt.count(s.keys)} key), ${fmt.count(info.frames.audio)} audio, ${fmt.count(info.frames.damaged)} damaged`],
      ['check', st.text + (s.clean ? '' : `, ${fmt.bytes(s.damaged_bytes)} damaged`)]].map(([k, v]) => el('tr', {}, el('th', { text: k }), el('td', {}, v)))));
  const sheet = el('div', { class: 'sheet' });
  const chart = el('div', { class: 'report-chart' });
  const problems = el('div', {});
  main.replaceChildren(el('article', { class: 'report' }, header(`Report: ${s.file.split('/').pop()}`), facts,
    el('h2', { text: 'Key pictures' }), sheet, el('h2', { text: 'Timeline' }), chart,
    el('h2', { text: `Problems (${fmt.count(s.problems + s.notes)})` }), problems));
  const keys = await getJson(`${rec(id)}/keys${query({ n: 12 })}`);
  sheet.replaceChildren(...keys.keys.map((k) => el('figure', {}, el('img', { src: `${rec(id)}/picture/${k.index}?w=240`, alt: k.time }), el('figcaption', { text: k.time }))));
  drawChart(chart, s);
  const list = await getJson(`${rec(id)}/problems${query({ start: 0, count: MOST_PROBLEMS })}`);
  if (!list.total) problems.append(el('p', { text: 'None: framesift check finds this recording clean.' }));
  else {
    problems.append(el('table', { class: 'report-table problems' },
      el('thead', {}, el('tr', {}, ...['offset', 'length', 'problem', 'time', 'detail'].map((t) => el('th', { text: t })))),
      el('tbody', {}, ...list.problems.map((p) => el('tr', { class: p.note ? 'note-row' : '' },
        el('td', { class: 'num', text: p.offset }), el('td', { class: 'num', text: p.length }), el('td', { text: p.kind }),
        el('td', { text: p.time || '' }), el('td', { text: p.note ? `note: ${p.detail}` : p.detail }))))));
    if (list.total > list.problems.length) problems.append(el('p', { text: `… and ${fmt.count(list.total - list.problems.length)} more: the full list is framesift check's report.` }));
  }
}

async function drawChart(node, s) {
  const width = 900; const height = 160; const left = 72; const right = 12; const n = 440;
  const b = await getJson(`${rec(s.id)}/bins${query({ n })}`);
  const wall = s.wall_clock && s.origin_ms !== null;
  const origin = wall ? s.origin_ms : 0;
  const x = (wall ? d3.scaleUtc() : d3.scaleLinear()).domain([origin + b.from, origin + b.to]).range([left, width - right]);
  const { rates, ends } = frameRates(b, 1000 / (s.info.video.frame_rates[0] || 25));
  const y = d3.scaleLinear().domain([0, d3.max(rates) || 1]).nice().range([height - 40, 18]);
  const svg = d3.select(node).append('svg').attr('viewBox', `0 0 ${width} ${height}`).attr('class', 'chart');
  const bw = (width - right - left) / n;
  b.damage.forEach((d, i) => { if (d) svg.append('rect').attr('class', 'band-print').attr('x', left + (i + 0.5) * bw - 2).attr('width', Math.max(4, bw)).attr('y', 12).attr('height', height - 52); });
  let bars = '';
  rates.forEach((r, i) => { if (r) bars += `M${left + i * bw},${height - 40}V${y(r)}h${Math.max((ends[i] - i) * bw - 0.4, 0.6)}V${height - 40}z`; });
  svg.append('path').attr('class', 'video-bars').attr('d', bars);
  b.keys.forEach((k, i) => { if (k) svg.append('path').attr('class', 'key-mark').attr('d', `M${left + (i + 0.5) * bw},14l-3.5,-7h7z`); });
  svg.append('g').attr('class', 'axis').attr('transform', `translate(0,${height - 40})`).call(d3.axisBottom(x).ticks(8).tickFormat(wall ? utcTicks(x) : secondsTicks(x)));
  svg.append('g').attr('class', 'axis').attr('transform', `translate(${left},0)`).call(d3.axisLeft(y).ticks(3).tickFormat((v) => fmt.bitrate(v)));
}
