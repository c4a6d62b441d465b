// The timeline of one recording: the frame sizes as a bit rate, key
// pictures, gaps in the clock and in the frame numbers, damage and audio,
// zoomable and pannable (d3-zoom), with a strip of key-picture thumbnails
// that follows the zoom and a lane to select a span (d3-brush). The server
// sends per-pixel bins of the span in view; while a zoom goes on, the last
// bins are drawn where the new scale puts them until the new ones come.

import { getJson, query, rec, settled, perFrame } from './api.js';
import * as fmt from './format.js';

const d3 = window.d3;

const M = { left: 70, right: 18 };
const H = { connect: 18, keys: 14, plot: 170, gap: 6, audio: 26, axis: 24, brush: 26 };
const THUMB = { width: 128, height: 96 };

export class Timeline {
  constructor(parent, summary, handlers) {
    this.id = summary.id;
    this.summary = summary;
    this.handlers = handlers;
    this.wall = summary.wall_clock && summary.origin_ms !== null;
    this.origin = this.wall ? summary.origin_ms : 0;
    this.full = [summary.first_ms, Math.max(summary.last_ms + 1, summary.first_ms + 1)];
    const fps = summary.info.video.frame_rates[0] || 25;
    this.interval = 1000 / fps;
    this.bins = null;
    this.frames = new Map();
    this.drawnOnce = false;
    this.waiters = [];

    this.root = fmt.el('div', { class: 'timeline' });
    this.strip = fmt.el('div', { class: 'strip' });
    this.svgNode = document.createElementNS('http://www.w3.org/2000/svg', 'svg');
    this.root.append(this.strip, this.svgNode);
    parent.append(this.root);
    this.tooltip = document.getElementById('tooltip');

    this.svg = d3.select(this.svgNode).attr('class', 'chart');
    const defs = this.svg.append('defs');
    const hatch = defs.append('pattern').attr('id', 'hatch').attr('patternUnits', 'userSpaceOnUse')
      .attr('width', 6).attr('height', 6).attr('patternTransform', 'rotate(45)');
    hatch.append('rect').attr('width', 6).attr('height', 6).attr('class', 'hatch-bg');
    hatch.append('line').attr('x1', 0).attr('y1', 0).attr('x2', 0).attr('y2', 6).attr('class', 'hatch-line');
    this.clip = defs.append('clipPath').attr('id', `clip-${this.id}`).append('rect');

    this.gConnect = this.svg.append('g').attr('class', 'connectors');
    this.gPlot = this.svg.append('g').attr('clip-path', `url(#clip-${this.id})`);
    this.gDamage = this.gPlot.append('g').attr('class', 'damage');
    this.gSelect = this.gPlot.append('rect').attr('class', 'selection-shade').attr('visibility', 'hidden');
    this.videoPath = this.gPlot.append('path').attr('class', 'video-bars');
    this.audioPath = this.gPlot.append('path').attr('class', 'audio-bars');
    this.gGaps = this.gPlot.append('g').attr('class', 'gaps');
    this.gKeys = this.gPlot.append('g').attr('class', 'keys');
    this.cursor = this.gPlot.append('line').attr('class', 'cursor').attr('visibility', 'hidden');
    this.pick = this.gPlot.append('line').attr('class', 'pick').attr('visibility', 'hidden');
    this.gY = this.svg.append('g').attr('class', 'axis y');
    this.gX = this.svg.append('g').attr('class', 'axis x');
    this.labels = this.svg.append('g').attr('class', 'lane-labels');
    this.gBrush = this.svg.append('g').attr('class', 'brush');
    this.overlay = this.svg.append('rect').attr('class', 'overlay-zoom');

    this.fetchBins = () => this.requestBins();
    this.fetchKeys = settled(() => this.loadKeys(), 120);
    this.redraw = perFrame(() => this.draw());
    this.resizeObserver = new ResizeObserver(() => this.layout());
    this.resizeObserver.observe(this.root);
    this.layout();
  }

  // Table ms to the scale's domain and back.
  toScale(ms) { return this.origin + ms; }
  fromScale(v) { return +v - this.origin; }

  layout() {
    const width = Math.max(320, this.root.clientWidth);
    if (width === this.width) return;
    this.width = width;
    this.plotW = width - M.left - M.right;
    this.yKeys = H.connect;
    this.yPlot = this.yKeys + H.keys;
    this.yAudio = this.yPlot + H.plot + H.gap;
    this.yAxis = this.yAudio + H.audio;
    this.yBrush = this.yAxis + H.axis;
    this.height = this.yBrush + H.brush;
    this.svg.attr('width', width).attr('height', this.height).attr('viewBox', `0 0 ${width} ${this.height}`);
    this.clip.attr('x', M.left).attr('y', 0).attr('width', this.plotW).attr('height', this.yAxis);

    const domain = this.x ? this.x.domain() : this.full.map((v) => this.toScale(v));
    this.x0 = (this.wall ? d3.scaleUtc() : d3.scaleLinear())
      .domain(this.full.map((v) => this.toScale(v))).range([M.left, M.left + this.plotW]);
    this.x = this.x0.copy().domain(domain);
    this.y = d3.scaleLinear().range([this.yPlot + H.plot, this.yPlot + 4]);

    const span = this.full[1] - this.full[0];
    const maxK = Math.max(1, span / (this.plotW * 0.25));
    this.zoom = d3.zoom().scaleExtent([1, maxK])
      .extent([[M.left, 0], [M.left + this.plotW, this.yAxis]])
      .translateExtent([[M.left, 0], [M.left + this.plotW, this.yAxis]])
      .on('zoom', () => this.zoomed());
    this.overlay.attr('x', M.left).attr('y', 0).attr('width', this.plotW).attr('height', this.yAxis)
      .call(this.zoom)
      .on('dblclick.zoom', null)
      .on('mousemove', () => this.hover(d3.mouse(this.overlay.node())[0]))
      .on('mouseleave', () => this.unhover())
      .on('click', () => this.clicked(d3.mouse(this.overlay.node())[0]));
    this.brush = d3.brushX().extent([[M.left, this.yBrush + 2], [M.left + this.plotW, this.yBrush + H.brush - 2]])
      .on('end', () => this.brushed());
    this.gBrush.call(this.brush);
    // Keep the view the page had at its old width.
    const k = (this.x0.domain()[1] - this.x0.domain()[0]) / (domain[1] - domain[0]);
    this.overlay.call(this.zoom.transform, d3.zoomIdentity.translate(M.left - k * this.x0(domain[0]), 0).scale(k));


    this.labels.selectAll('*').remove();
    const label = (y, text) => this.labels.append('text').attr('x', M.left - 8).attr('y', y).attr('text-anchor', 'end').text(text);
    label(this.yKeys + 11, 'key');
    label(this.yAudio + 17, 'audio');
    label(this.yBrush + 17, 'select');
    this.draw();
    this.fetchBins();
    this.fetchKeys();
  }

  zoomed() {
    const t = d3.event.transform;
    this.x = t.rescaleX(this.x0);
    this.redraw();
    this.fetchBins();
    this.fetchKeys();
    if (this.handlers.onView) this.handlers.onView(this.view());
  }

  // The span in view, in table ms.
  view() {
    const [a, b] = this.x.domain();
    return [Math.floor(this.fromScale(a)), Math.ceil(this.fromScale(b))];
  }

  // Zooms to [fromMs, toMs); resolves once the bins of that view are drawn.
  zoomTo(fromMs, toMs) {
    const a = this.x0(this.toScale(Math.max(fromMs, this.full[0])));
    const b = this.x0(this.toScale(Math.min(toMs, this.full[1])));
    const k = Math.max(1, this.plotW / Math.max(b - a, 1e-6));
    const transform = d3.zoomIdentity.translate(M.left - k * a, 0).scale(k);
    const drawn = new Promise((resolve) => this.waiters.push(resolve));
    this.overlay.call(this.zoom.transform, transform);
    return drawn;
  }

  // Centres the view on ms, showing about span ms around it.
  focus(ms, span) {
    const half = Math.max(span / 2, 20);
    this.showPick(ms);
    return this.zoomTo(ms - half, ms + half);
  }

  // One request for bins at a time: a view that changes while one is under
  // way is asked for as soon as it is answered.
  requestBins() {
    if (this.loading) { this.again = true; return; }
    this.loading = true;
    this.load().catch(() => {}).finally(() => {
      this.loading = false;
      if (this.again) { this.again = false; this.requestBins(); }
    });
  }

  async load() {
    const [from, to] = this.view();
    const n = Math.max(1, Math.round(this.plotW));
    const asked = performance.now();
    const bins = await getJson(`${rec(this.id)}/bins${query({ from, to, n })}`, { priority: 'high' });
    this.bins = bins;
    this.redraw();
    const [f2, t2] = this.view();
    if (f2 !== from || t2 !== to) { this.again = true; return; }
    this.lastAnswer = performance.now() - asked;
    if (!this.drawnOnce) {
      this.drawnOnce = true;
      this.firstDrawn = performance.now();
      this.root.dataset.drawn = 'yes';
    }
    const waiting = this.waiters;
    this.waiters = [];
    for (const w of waiting) w(this.lastAnswer);
  }

  draw() {
    if (!this.x) return;
    const x = this.x;
    this.gX.attr('transform', `translate(0,${this.yAxis})`).call(d3.axisBottom(x).ticks(Math.max(2, Math.floor(this.plotW / 110)))
      .tickFormat(this.wall ? utcTicks(x) : secondsTicks(x)));
    const b = this.bins;
    if (!b) return;
    const n = b.n;
    const w = (b.to - b.from) / n;  // ms a bin
    const { rates, ends } = frameRates(b, this.interval);
    let maxRate = 1;
    for (let i = 0; i < n; i += 1) maxRate = Math.max(maxRate, rates[i]);
    this.y.domain([0, maxRate * 1.05]).nice();
    this.gY.attr('transform', `translate(${M.left},0)`).call(d3.axisLeft(this.y).ticks(4).tickFormat((v) => fmt.bitrate(v)));
    const left = (i) => x(this.toScale(b.from + i * w));
    const binPx = Math.max(0, left(1) - left(0));
    const barW = Math.max(1, binPx > 3 ? binPx - 1 : binPx);

    // Bit rate bars and audio as one path each; stretches without frames
    // between two frames a gap in the clock apart, shaded.
    let video = '';
    let audio = '';
    let maxAudio = 1;
    for (let i = 0; i < n; i += 1) maxAudio = Math.max(maxAudio, b.audio_bytes[i]);
    // Audio frames stand for the time up to the next one (a quarter of a
    // second at most, so that holes in the sound show).
    const audioEnds = new Int32Array(n);
    const reach = Math.max(1, Math.round(250 / w));
    for (let i = n - 1, next = n; i >= 0; i -= 1) {
      audioEnds[i] = Math.min(next, i + reach, n);
      if (b.audio_bytes[i]) next = i;
    }
    const base = this.yPlot + H.plot;
    for (let i = 0; i < n; i += 1) {
      const x0 = left(i);
      if (x0 > M.left + this.plotW) break;
      if (rates[i]) {
        const x1 = left(ends[i]);
        if (x1 >= M.left) {
          const top = this.y(rates[i]);
          const width = Math.max(1, x1 - x0 - (x1 - x0 > 3 ? 1 : 0));
          video += `M${x0.toFixed(1)},${base}V${top.toFixed(1)}h${width.toFixed(1)}V${base}z`;
        }
      }
      if (b.audio_bytes[i] && x0 + barW >= M.left) {
        const h = 3 + ((H.audio - 8) * b.audio_bytes[i]) / maxAudio;
        const aw = Math.max(barW, left(audioEnds[i]) - x0 - (binPx > 3 ? 1 : 0));
        audio += `M${x0.toFixed(1)},${this.yAudio + H.audio - 2}v${(-h).toFixed(1)}h${aw.toFixed(1)}v${h.toFixed(1)}z`;
      }
    }
    this.videoPath.attr('d', video);
    this.audioPath.attr('d', audio);

    // Key pictures: one mark a bin that holds any.
    const keys = [];
    const damage = [];
    const gaps = [];
    for (let i = 0; i < n; i += 1) {
      if (b.keys[i]) keys.push(i);
      if (b.clock_gaps[i]) gaps.push({ i, kind: 'clock-gap' });
      if (b.number_gaps[i]) gaps.push({ i, kind: 'number-gap' });
      if (b.damage[i]) {
        const last = damage[damage.length - 1];
        // Neighbouring bins with damage make one band.
        if (last && last.end === i) { last.end = i + 1; last.count += b.damage[i]; }
        else damage.push({ start: i, end: i + 1, count: b.damage[i], first: b.first_problem[i] });
      }
    }
    const cx = (i) => left(i) + barW / 2;
    this.gKeys.selectAll('path.key-mark').data(keys, (i) => b.first_key[i]).join('path')
      .attr('class', 'key-mark')
      .attr('d', (i) => `M${cx(i)},${this.yKeys + 12}l-4.5,-8h9z`)
      .attr('data-frame', (i) => b.first_key[i])
      .attr('data-count', (i) => b.keys[i])
      .attr('data-ms', (i) => b.from + i * w);
    for (const g of gaps) {
      let p = g.i - 1;
      while (p >= 0 && !b.video_frames[p]) p -= 1;
      g.from = p >= 0 ? left(ends[p] || p + 1) : left(0);
    }
    this.gGaps.selectAll('rect.gap-shade').data(gaps.filter((g) => g.kind === 'clock-gap' && left(g.i) - g.from > 2)).join('rect')
      .attr('class', 'gap-shade').attr('x', (g) => g.from).attr('width', (g) => left(g.i) - g.from)
      .attr('y', this.yPlot).attr('height', H.plot + H.gap + H.audio);
    // Gaps closer than a few pixels apart on average (a clock that steps
    // all along) are drawn faint, so that the bars stay readable.
    const dense = gaps.length * 6 > this.plotW;
    this.gGaps.selectAll('line').data(gaps).join('line')
      .attr('class', (g) => g.kind)
      .attr('opacity', dense ? 0.3 : null)
      .attr('x1', (g) => left(g.i)).attr('x2', (g) => left(g.i))
      .attr('y1', this.yPlot).attr('y2', this.yAudio + H.audio);
    this.gDamage.selectAll('g.damage-band').data(damage).join((enter) => {
      const g = enter.append('g').attr('class', 'damage-band');
      g.append('rect').attr('class', 'band');
      g.append('rect').attr('class', 'flag');
      g.append('title');
      return g;
    }).each(function (d) {
      const x0 = left(d.start);
      const width = Math.max(6, left(d.end) - x0);
      const x1 = x0 + (left(d.end) - x0) / 2 - width / 2;
      const g = d3.select(this);
      g.attr('data-problems', d.count).attr('data-first', d.first);
      g.select('rect.band').attr('x', x1).attr('y', H.connect).attr('width', width)
        .attr('height', H.keys + H.plot + H.gap + H.audio);
      g.select('rect.flag').attr('x', x1).attr('y', H.connect).attr('width', width).attr('height', 5);
      g.select('title').text(`${d.count} problem${d.count > 1 ? 's' : ''} (click for the list)`);
    }).on('click', (d) => { if (this.handlers.onDamage) this.handlers.onDamage(d.first); });
    this.drawSelection();
    this.drawConnectors();
    if (this.pickMs !== undefined) this.placePick();
  }

  hover(px) {
    const b = this.bins;
    if (!b) return;
    const ms = this.fromScale(this.x.invert(px));
    const w = (b.to - b.from) / b.n;
    const i = Math.floor((ms - b.from) / w);
    this.cursor.attr('visibility', 'visible').attr('x1', px).attr('x2', px).attr('y1', H.connect).attr('y2', this.yAxis);
    if (i < 0 || i >= b.n) { this.hideTip(); return; }
    this.showTip(i);
  }

  unhover() {
    this.cursor.attr('visibility', 'hidden');
    this.hideTip();
  }

  async showTip(i) {
    const b = this.bins;
    const w = (b.to - b.from) / b.n;
    const lines = [];
    const t0 = this.timeText(b.from + i * w);
    lines.push(`<b>${t0}</b>${b.frames[i] > 1 ? ` <span class="dim">+${fmt.duration(w / 1000)}</span>` : ''}`);
    if (!b.frames[i]) lines.push('<span class="dim">no frames</span>');
    else {
      lines.push(`${b.video_frames[i]} video, ${b.audio_frames[i]} audio frame${b.audio_frames[i] === 1 ? '' : 's'}; ${fmt.bytes(b.video_bytes[i])} video`);
      if (b.keys[i]) lines.push(`<span class="k">${b.keys[i]} key picture${b.keys[i] > 1 ? 's' : ''}</span>`);
      if (b.damage[i]) lines.push(`<span class="bad">${b.damage[i]} problem${b.damage[i] > 1 ? 's' : ''}</span>`);
      if (b.clock_gaps[i]) lines.push('<span class="gap">gap in the clock</span>');
      if (b.number_gaps[i]) lines.push('<span class="gap">frames missing from the numbers</span>');
    }
    const index = b.largest[i];
    this.tipIndex = i;
    this.renderTip(lines, null);
    if (index >= 0) {
      const frame = await this.frame(index);
      if (this.tipIndex === i && this.bins === b) this.renderTip(lines, frame);
    }
  }

  renderTip(lines, frame) {
    const t = this.tooltip;
    let html = lines.join('<br>');
    if (frame) {
      html += `<hr><span class="dim">${this.bins.frames[this.tipIndex] > 1 ? 'largest frame' : 'frame'} #${frame.index}</span><br>` +
        `offset <b>${frame.offset}</b>${frame.exact ? '' : ' ~'}<br>` +
        `${frame.kind} · ${fmt.count(frame.length)} bytes${frame.codec ? ` · ${frame.codec}` : ''}${frame.picture ? ` ${frame.picture}` : ''}<br>` +
        `time ${frame.time}${frame.number ? ` · no. ${frame.number}` : ''}` +
        (frame.flags ? `<br><span class="bad">${frame.flags}</span>` : '');
    }
    t.innerHTML = html;
    t.hidden = false;
    const box = this.svgNode.getBoundingClientRect();
    const px = Number(this.cursor.attr('x1'));
    const left = box.left + window.scrollX + px + 14;
    const tw = t.offsetWidth;
    t.style.left = `${left + tw > window.scrollX + window.innerWidth - 8 ? left - tw - 28 : left}px`;
    t.style.top = `${box.top + window.scrollY + this.yPlot}px`;
  }

  hideTip() {
    this.tipIndex = undefined;
    this.tooltip.hidden = true;
  }

  async frame(index) {
    if (!this.frames.has(index)) this.frames.set(index, getJson(`${rec(this.id)}/frame/${index}`));
    return this.frames.get(index);
  }

  timeText(ms) {
    if (!this.wall) return `${(ms / 1000).toFixed(3)} s`;
    return d3.utcFormat('%Y-%m-%d %H:%M:%S.%L')(new Date(this.origin + ms));
  }

  clicked(px) {
    if (d3.event.defaultPrevented) return;
    const ms = Math.round(this.fromScale(this.x.invert(px)));
    this.showPick(ms);
    if (this.handlers.onPick) this.handlers.onPick(ms);
  }

  showPick(ms) {
    this.pickMs = ms;
    this.placePick();
  }

  placePick() {
    const px = this.x(this.toScale(this.pickMs));
    this.pick.attr('visibility', px >= M.left && px <= M.left + this.plotW ? 'visible' : 'hidden')
      .attr('x1', px).attr('x2', px).attr('y1', H.connect).attr('y2', this.yAxis);
  }

  brushed() {
    const sel = d3.event.selection;
    if (!d3.event.sourceEvent) return;  // moved by the page itself
    if (!sel) { this.selection = null; this.drawSelection(); if (this.handlers.onSpan) this.handlers.onSpan(null); return; }
    this.selection = sel.map((px) => Math.round(this.fromScale(this.x.invert(px))));
    this.drawSelection();
    if (this.handlers.onSpan) this.handlers.onSpan(this.selection);
  }

  // Selects [fromMs, toMs] as if brushed.
  select(span) {
    this.selection = span;
    this.drawSelection();
    if (this.handlers.onSpan) this.handlers.onSpan(span);
  }

  drawSelection() {
    if (!this.brush) return;
    if (!this.selection) {
      this.gSelect.attr('visibility', 'hidden');
      this.gBrush.call(this.brush.move, null);
      return;
    }
    const [a, b] = this.selection.map((ms) => this.x(this.toScale(ms)));
    this.gSelect.attr('visibility', 'visible').attr('x', a).attr('width', Math.max(1, b - a)).attr('y', H.connect).attr('height', this.yAxis - H.connect);
    const lo = Math.max(M.left, Math.min(a, M.left + this.plotW));
    const hi = Math.max(M.left, Math.min(b, M.left + this.plotW));
    this.gBrush.call(this.brush.move, hi > lo ? [lo, hi] : null);
  }

  // The strip: key pictures spread over the view, as many as fit.
  async loadKeys() {
    const [from, to] = this.view();
    const n = Math.max(1, Math.floor(this.plotW / (THUMB.width + 8)));
    const got = await getJson(`${rec(this.id)}/keys${query({ from, to, n })}`);
    const [f2, t2] = this.view();
    if (f2 !== from || t2 !== to) return;
    this.keys = got.keys;
    this.placeThumbs();
    const generation = (this.thumbGeneration = (this.thumbGeneration || 0) + 1);
    const pending = [];
    const nodes = got.keys.map((k, j) => {
      const img = fmt.el('img', { class: 'thumb', alt: k.time, 'data-frame': k.index });
      img.fetchPriority = 'low';
      pending.push([img, `${rec(this.id)}/picture/${k.index}?w=160`]);
      const cap = fmt.el('span', { class: 'thumb-time', text: this.wall ? k.time.slice(11, 19) : `${(k.ms / 1000).toFixed(1)} s` });
      const box = fmt.el('button', { class: 'thumb-box', title: `key picture at ${k.time}`, onclick: () => { this.showPick(k.ms); if (this.handlers.onPick) this.handlers.onPick(k.ms, k.index); } }, img, cap);
      box.style.left = `${this.thumbX[j]}px`;
      box.dataset.ms = k.ms;
      return box;
    });
    this.strip.replaceChildren(...nodes);
    this.drawConnectors();
    // Two pictures at a time, so that the bins of the next zoom never wait
    // behind a strip of them; a newer strip stops the older one.
    const next = () => {
      if (generation !== this.thumbGeneration || !pending.length) return;
      const [img, src] = pending.shift();
      img.onload = img.onerror = next;
      img.src = src;
    };
    next();
    next();
  }

  // Each thumbnail as near its key picture as the others let it be.
  placeThumbs() {
    const W = THUMB.width + 8;
    const lo = M.left - 40;
    const hi = Math.max(lo, M.left + this.plotW + 10 - THUMB.width);
    const xs = this.keys.map((k) => Math.min(hi, Math.max(lo, this.x(this.toScale(k.ms)) - THUMB.width / 2)));
    for (let j = 1; j < xs.length; j += 1) xs[j] = Math.max(xs[j], xs[j - 1] + W);
    for (let j = xs.length - 1; j >= 0; j -= 1) {
      if (xs[j] > hi) xs[j] = hi;
      if (j + 1 < xs.length) xs[j] = Math.min(xs[j], xs[j + 1] - W);
    }
    this.thumbX = xs;
  }

  drawConnectors() {
    if (!this.keys || !this.thumbX) return;
    const items = this.keys.map((k, j) => ({ from: this.thumbX[j] + THUMB.width / 2, to: this.x(this.toScale(k.ms)) }));
    this.gConnect.selectAll('path').data(items).join('path')
      .attr('d', (c) => `M${c.from},0C${c.from},${H.connect * 0.6} ${c.to},${H.connect * 0.4} ${c.to},${H.connect}`);
  }
}

// The bit rate of each bin with video: a frame stands for its interval, so
// bins narrower than that share its bytes with the empty bins after it (up
// to the next frame); ends[i] is the bin its bar reaches.
export function frameRates(b, intervalMs) {
  const n = b.n;
  const w = (b.to - b.from) / n;
  const span = Math.max(1, Math.round(intervalMs / w));
  const rates = new Float64Array(n);
  const ends = new Int32Array(n);
  for (let i = 0; i < n; i += 1) {
    if (!b.video_bytes[i]) continue;
    let end = i + 1;
    while (end < n && end < i + span && !b.video_bytes[end]) end += 1;
    ends[i] = end;
    // At the edge of the view the next frame is not known: its interval.
    const bins = end >= n ? span : end - i;
    rates[i] = (b.video_bytes[i] * 8) / ((bins * w) / 1000);
  }
  return { rates, ends };
}

export function utcTicks(x) {
  const span = x.domain()[1] - x.domain()[0];
  const f = span < 5000 ? d3.utcFormat('%H:%M:%S.%L') : span < 3 * 86400000 ? d3.utcFormat('%H:%M:%S') : d3.utcFormat('%Y-%m-%d %H:%M');
  return (d) => f(d);
}

export function secondsTicks(x) {
  const span = (x.domain()[1] - x.domain()[0]) / 1000;
  return (ms) => {
    const s = ms / 1000;
    if (span >= 600) return fmt.duration(s);
    return `${s.toFixed(span < 2 ? 3 : span < 20 ? 1 : 0)} s`;
  };
}
