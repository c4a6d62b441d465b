// The archive: every file as a row, filled in as the files are read, with
// a band of the days the archive covers (holes between files show) and
// filters; files without a recorder clock stay off the band.

import { getJson, query, settled } from './api.js';
import * as fmt from './format.js';
import { VirtualList } from './vlist.js';

const el = fmt.el;
const d3 = window.d3;
const DAY = 86400000;

const COLUMNS = [
  { key: 'file', label: 'file', get: (r) => r.file },
  { key: 'format', label: 'format', get: (r) => r.format || '' },
  { key: 'codecs', label: 'codecs', get: (r) => [...(r.video || []), ...(r.audio || [])].join(' ') },
  { key: 'picture', label: 'picture', get: (r) => (r.sizes && r.sizes[0]) || '' },
  { key: 'span', label: 'time span', get: (r) => (r.first_ms ?? (r.time ? -1e15 + r.time.start : -2e15)) },
  { key: 'duration', label: 'duration', get: (r) => (r.time ? r.time.seconds : -1) },
  { key: 'size', label: 'size', get: (r) => r.size || 0 },
  { key: 'status', label: 'status', get: (r) => (r.state === 'failed' ? 3e15 : r.state !== 'done' ? -1 : r.clean ? 0 : 1e9 + r.problems) },
];

// The folder all the names begin with ("" when they share none).
function commonFolder(names) {
  if (!names.length) return '';
  let prefix = names[0].slice(0, names[0].lastIndexOf('/') + 1);
  for (const n of names) while (prefix && !n.startsWith(prefix)) prefix = prefix.slice(0, prefix.lastIndexOf('/', prefix.length - 2) + 1);
  return prefix;
}

export class ArchivePage {
  constructor(main) {
    this.rows = new Map();
    this.sort = { key: 'file', up: true };
    this.seq = 0;
    this.total = 0;
    this.done = 0;
    this.summary = el('div', { class: 'archive-summary' });
    this.progress = el('progress', { max: 1, value: 0 });
    this.band = el('div', { class: 'dayband' });
    this.noClock = el('p', { class: 'note' });
    this.filterText = el('input', { type: 'search', placeholder: 'filter by name', 'aria-label': 'filter by name' });
    this.damagedOnly = el('input', { type: 'checkbox' });
    this.from = el('input', { type: 'datetime-local', step: 1, 'aria-label': 'from' });
    this.to = el('input', { type: 'datetime-local', step: 1, 'aria-label': 'to' });
    this.shown = el('span', { class: 'hint' });
    const refilter = settled(() => this.refresh(), 80);
    for (const input of [this.filterText, this.damagedOnly, this.from, this.to]) input.addEventListener('input', refilter);
    const clear = el('button', { text: 'clear', onclick: () => { this.filterText.value = ''; this.damagedOnly.checked = false; this.from.value = ''; this.to.value = ''; this.refresh(); } });
    const filters = el('div', { class: 'filters' }, this.filterText,
      el('label', { class: 'inline' }, this.damagedOnly, ' damaged only'),
      el('label', { class: 'inline' }, 'from ', this.from), el('label', { class: 'inline' }, 'to ', this.to), clear, this.shown);
    const header = COLUMNS.map((c) => el('button', { class: 'sort', dataset: { key: c.key }, text: c.label, onclick: () => this.sortBy(c.key) }));
    const tableCard = el('section', { class: 'card' }, el('div', { class: 'card-head' }, el('h2', { text: 'Files' }), filters));
    main.replaceChildren(
      el('section', { class: 'card' }, el('div', { class: 'card-head' }, el('h2', { text: 'Archive' }), this.summary, this.progress),
        this.band, this.noClock),
      tableCard);
    this.list = new VirtualList(tableCard, {
      rowHeight: 30, height: Math.max(300, window.innerHeight - 420), fit: true, cls: 'files',
      columns: 'minmax(200px, 2.4fr) 90px 150px 80px minmax(200px, 1.6fr) 70px 70px 195px',
      header,
      render: (r) => this.renderRow(r),
      onClick: (i) => { location.hash = `#/rec/${this.visible[i].id}`; },
    });
    this.visible = [];
    this.redrawBand = settled(() => this.drawBand(), 200);
    window.fsxView.archive = this;
    this.poll();
  }

  async poll() {
    try {
      const got = await getJson(`/api/archive${query({ since: this.seq })}`);
      this.seq = got.seq;
      this.total = got.total;
      this.done = got.done;
      for (const r of got.rows) this.rows.set(r.id, r);
      this.refresh();
      this.redrawBand();
      if (got.done < got.total || got.reading) {
        this.timer = setTimeout(() => this.poll(), 400);
      } else {
        this.drawBand();
        document.body.dataset.archive = 'read';
      }
    } catch (e) {
      this.summary.textContent = e.message;
    }
  }

  stop() { clearTimeout(this.timer); }

  sortBy(key) {
    this.sort = { key, up: this.sort.key === key ? !this.sort.up : true };
    this.refresh();
  }

  refresh() {
    const all = [...this.rows.values()];
    this.base = commonFolder(all.map((r) => r.file));
    const text = this.filterText.value.trim().toLowerCase();
    const from = this.from.value ? Date.parse(`${this.from.value}Z`) : null;
    const to = this.to.value ? Date.parse(`${this.to.value}Z`) : null;
    const shown = all.filter((r) => {
      if (text && !r.file.toLowerCase().includes(text)) return false;
      if (this.damagedOnly.checked && !(r.state === 'failed' || (r.state === 'done' && !r.clean))) return false;
      if ((from !== null || to !== null) && r.first_ms === undefined) return false;
      if (from !== null && r.last_ms < from) return false;
      if (to !== null && r.first_ms > to) return false;
      return true;
    });
    const column = COLUMNS.find((c) => c.key === this.sort.key);
    const sign = this.sort.up ? 1 : -1;
    shown.sort((a, b) => {
      const x = column.get(a);
      const y = column.get(b);
      return (x < y ? -1 : x > y ? 1 : a.id - b.id) * sign;
    });
    this.visible = shown;
    for (const b of this.list.head.querySelectorAll('button.sort'))
      b.classList.toggle('sorted', b.dataset.key === this.sort.key), b.classList.toggle('down', b.dataset.key === this.sort.key && !this.sort.up);
    this.list.setRows(shown, this.rows.size ? 'No file passes the filters.' : 'No files.');
    this.shown.textContent = shown.length === all.length ? '' : `${fmt.count(shown.length)} of ${fmt.count(all.length)} shown`;
    this.summarize(all);
  }

  summarize(all) {
    let clean = 0; let damaged = 0; let failed = 0; let bytes = 0; let seconds = 0;
    for (const r of all) {
      bytes += r.size || 0;
      if (r.state === 'failed') failed += 1;
      else if (r.state === 'done') { if (r.clean) clean += 1; else damaged += 1; if (r.time) seconds += r.time.seconds; }
    }
    const part = (n, text, cls) => (n ? el('span', { class: `count ${cls}` }, el('b', { text: fmt.count(n) }), ` ${text}`) : null);
    this.summary.replaceChildren(...[
      el('span', { class: 'count' }, el('b', { text: fmt.count(this.total) }), ` file${this.total === 1 ? '' : 's'}, ${fmt.bytes(bytes)}, ${fmt.duration(seconds)} of recording`),
      this.base ? el('span', { class: 'count folder', title: this.base, text: `in ${this.base}` }) : null,
      part(clean, 'clean', 'good'), part(damaged, 'damaged', 'damaged'), part(failed, 'unreadable or not recognised', 'bad'),
      this.done < this.total ? el('span', { class: 'count wait', text: `reading ${fmt.count(this.done)} / ${fmt.count(this.total)}` }) : null].filter(Boolean));
    this.progress.value = this.total ? this.done / this.total : 1;
    this.progress.hidden = this.done >= this.total;
  }

  renderRow(r) {
    const st = fmt.status(r);
    return el('div', { class: `file-row ${st.cls}`, dataset: { id: r.id, state: r.state } },
      el('span', { class: 'file', title: r.file, text: r.file.slice(this.base.length) }),
      el('span', { text: r.format || '' }),
      el('span', { class: 'codecs', text: [...(r.video || []), ...(r.audio || [])].join(', ') }),
      el('span', { text: (r.sizes && r.sizes.join(', ')) || '' }),
      el('span', { class: r.wall_clock === false ? 'span noclock' : 'span', title: r.wall_clock === false ? 'no recorder clock: seconds from the start' : '', text: r.time ? fmt.span(r) : '' }),
      el('span', { class: 'num', text: r.time ? fmt.duration(r.time.seconds) : '' }),
      el('span', { class: 'num', text: fmt.bytes(r.size) }),
      el('span', { class: `badge ${st.cls}`, title: st.text, text: st.text }));
  }

  // Days down, hours across; the union of the files' spans on each day,
  // damaged files' spans in red over it. Days without any recording show
  // as empty rows, a run of more than three as one row that says so.
  drawBand() {
    const clocked = [...this.rows.values()].filter((r) => r.first_ms !== undefined && r.state === 'done');
    const unclocked = [...this.rows.values()].filter((r) => r.state === 'done' && r.wall_clock === false).length;
    this.noClock.textContent = unclocked ? `${fmt.count(unclocked)} file${unclocked === 1 ? '' : 's'} without a recorder clock (AVI, JXNK, program streams) ${unclocked === 1 ? 'is' : 'are'} left off the band.` : '';
    if (!clocked.length) { this.band.replaceChildren(el('p', { class: 'hint', text: 'No file with a recorder clock yet.' })); return; }
    const byDay = new Map();
    const add = (d, a, b, r) => {
      if (!byDay.has(d)) byDay.set(d, { covered: [], damaged: [] });
      byDay.get(d).covered.push([a, b, r]);
      if (!r.clean) byDay.get(d).damaged.push([a, b, r]);
    };
    for (const r of clocked) {
      const last = Math.min(Math.floor(r.last_ms / DAY), Math.floor(r.first_ms / DAY) + 366);
      for (let d = Math.floor(r.first_ms / DAY); d <= last; d += 1)
        add(d, Math.max(r.first_ms, d * DAY) - d * DAY, Math.min(r.last_ms + 1000, (d + 1) * DAY) - d * DAY, r);
    }
    const days = [...byDay.keys()].sort((a, b) => a - b);
    const rows = [];
    for (let i = 0; i < days.length && rows.length < 500; i += 1) {
      if (i) {
        const empty = days[i] - days[i - 1] - 1;
        if (empty > 3) rows.push({ gap: empty });
        else for (let e = 1; e <= empty; e += 1) rows.push({ day: days[i - 1] + e });
      }
      rows.push({ day: days[i], ...byDay.get(days[i]) });
    }
    const union = (spans) => {
      spans.sort((p, q) => p[0] - q[0]);
      const out = [];
      for (const s of spans) {
        const l = out[out.length - 1];
        if (l && s[0] <= l[1] + 1000) { l[1] = Math.max(l[1], s[1]); l[2] += 1; }
        else out.push([s[0], s[1], 1, s[2]]);
      }
      return out;
    };
    const width = Math.max(480, this.band.clientWidth || 900);
    const rowH = 20;
    const left = 112; const right = 12; const top = 22;
    const height = top + rows.length * rowH + 4;
    const x = d3.scaleLinear().domain([0, DAY]).range([left, width - right]);
    const svg = d3.select(document.createElementNS('http://www.w3.org/2000/svg', 'svg')).attr('width', width).attr('height', height).attr('class', 'dayband-svg');
    const axis = d3.axisTop(x).tickValues(d3.range(0, 25, width > 700 ? 2 : 4).map((h) => h * 3600000)).tickFormat((v) => `${String(v / 3600000).padStart(2, '0')}:00`);
    svg.append('g').attr('class', 'axis').attr('transform', `translate(0,${top - 4})`).call(axis);
    const dayFmt = d3.utcFormat('%a %Y-%m-%d');
    rows.forEach((row, i) => {
      const y = top + i * rowH;
      if (row.gap) {
        const g = svg.append('g').attr('class', 'day-gap');
        g.append('text').attr('x', left + 8).attr('y', y + rowH - 6).text(`··· ${fmt.count(row.gap)} days without recordings ···`);
        return;
      }
      const label = dayFmt(new Date(row.day * DAY));
      const g = svg.append('g').attr('class', `day${i % 2 ? ' odd' : ''}`).attr('data-day', label);
      g.append('rect').attr('class', 'day-bg').attr('x', left).attr('y', y + 1).attr('width', width - left - right).attr('height', rowH - 3);
      g.append('text').attr('class', 'day-label').attr('x', left - 8).attr('y', y + rowH - 6).attr('text-anchor', 'end').text(label);
      for (const [a, b, n, r] of union(row.covered || [])) {
        g.append('rect').attr('class', 'covered').attr('x', x(a)).attr('y', y + 3).attr('width', Math.max(2, x(b) - x(a))).attr('height', rowH - 7)
          .on('click', () => { if (n === 1) location.hash = `#/rec/${r.id}`; })
          .append('title').text(n === 1 ? `${r.file}\n${fmt.span(r)}` : `${n} files`);
      }
      for (const [a, b, n, r] of union(row.damaged || [])) {
        g.append('rect').attr('class', 'damaged').attr('x', x(a)).attr('y', y + 3).attr('width', Math.max(3, x(b) - x(a))).attr('height', rowH - 7)
          .on('click', () => { location.hash = `#/rec/${r.id}`; })
          .append('title').text(n === 1 ? `${r.file}: ${r.problems} problems` : `${n} damaged files`);
      }
    });
    this.band.replaceChildren(svg.node());
  }
}
