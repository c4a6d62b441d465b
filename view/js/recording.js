// One recording: its facts, the timeline, the picture at a time, the span
// player with its downloads, check's problems and the frame list.

import { getJson, query, rec } from './api.js';
import * as fmt from './format.js';
import { Timeline } from './timeline.js';
import { VirtualList } from './vlist.js';

const el = fmt.el;
const AUDIO_NAMES = ['alaw', 'mulaw', 'pcm_s16le', 'pcm_s16be', 'pcm_u8', 'mp2', 'mp3'];
const KINDS = [['', 'all frames'], ['video', 'video'], ['key', 'key pictures'], ['predicted', 'predicted'],
  ['bidirectional', 'bidirectional'], ['audio', 'audio'], ['damaged', 'damaged or flagged'], ['ivs', 'IVS'],
  ['jpeg', 'JPEG pictures'], ['aux', 'other data']];

export async function showRecording(main, id, setCrumbs) {
  let s = await getJson(rec(id));
  setCrumbs(s.file);
  while (s.state === 'reading' || s.state === 'waiting') {
    main.replaceChildren(el('section', { class: 'card reading' },
      el('h1', { text: s.file }),
      el('p', { text: s.state === 'waiting' ? 'Waiting to be read…' : `Reading… ${Math.round((s.progress || 0) * 100)}%` }),
      el('progress', { max: 1, value: s.progress || 0 })));
    await new Promise((r) => setTimeout(r, 300));
    s = await getJson(rec(id));
  }
  if (s.state === 'failed') {
    main.replaceChildren(el('section', { class: 'card' }, el('h1', { text: s.file }), el('p', { class: 'bad', text: s.error })));
    return null;
  }
  return new RecordingPage(main, s);
}

class RecordingPage {
  constructor(main, s) {
    this.s = s;
    this.id = s.id;
    const status = fmt.status(s);
    const info = s.info;
    const fact = (label, value) => el('div', { class: 'fact' }, el('span', { class: 'label', text: label }), el('span', { class: 'value', text: value }));
    const name = s.file.split('/').pop();
    const head = el('section', { class: 'rec-head' },
      el('div', { class: 'rec-title' },
        el('h1', { text: name }),
        el('span', { class: `badge ${status.cls}`, text: status.text }),
        el('div', { class: 'rec-actions' },
          el('a', { class: 'button', href: `#/report/${s.id}`, text: 'Report' }),
          el('a', { class: 'button', href: `${rec(s.id)}/check.txt`, text: 'check report', download: '' }),
          el('a', { class: 'button', href: `${rec(s.id)}/check.json`, text: 'JSON', download: '' }))),
      el('div', { class: 'rec-path', text: s.file }),
      el('div', { class: 'facts' },
        fact('format', s.title),
        fact('video', `${fmt.list(info.video.codecs)}${info.video.sizes.length ? ` ${info.video.sizes.join(', ')}` : ''}${info.video.frame_rates.length ? ` · ${info.video.frame_rates.join(', ')} fps` : ''}`),
        fact('audio', info.audio.codecs.length ? `${fmt.list(info.audio.codecs)}${info.audio.sample_rates.length ? ` · ${info.audio.sample_rates.join(', ')} Hz` : ''}` : 'none'),
        fact(s.wall_clock ? 'recorded' : 'time', s.wall_clock ? `${s.first_time} – ${s.last_time.slice(11)}` : `${s.first_time} – ${s.last_time}`),
        fact('duration', fmt.duration(info.time ? info.time.seconds : null)),
        fact('size', fmt.bytes(s.size)),
        fact('frames', `${fmt.count(s.frames)} · ${fmt.count(s.keys)} key`),
        fact('damage', s.clean ? 'none' : `${fmt.bytes(s.damaged_bytes)} in ${fmt.count(s.problems)} problem${s.problems === 1 ? '' : 's'}`)));
    if (!s.wall_clock) head.append(el('p', { class: 'note', text: 'This format carries no recorder clock: times are seconds from the start.' }));

    const timelineCard = el('section', { class: 'card' },
      el('div', { class: 'card-head' },
        el('h2', { text: 'Timeline' }),
        el('span', { class: 'hint', text: 'Wheel to zoom · drag to pan · click for the picture · drag in “select” for a span' }),
        el('div', { class: 'tools' },
          el('button', { text: '−', title: 'zoom out', onclick: () => this.zoomBy(2) }),
          el('button', { text: '+', title: 'zoom in', onclick: () => this.zoomBy(0.5) }),
          el('button', { text: 'whole', title: 'the whole recording', onclick: () => this.timeline.zoomTo(s.first_ms, s.last_ms + 1) }),
          el('button', { text: 'select view', title: 'select the span in view', onclick: () => this.selectView() }))),
      this.legend());
    this.viewText = el('span', { class: 'view-text' });
    timelineCard.querySelector('.card-head').append(this.viewText);

    // The picture at a time.
    this.picture = el('img', { class: 'picture', alt: '' });
    this.pictureFacts = el('div', { class: 'picture-facts', text: 'Click the timeline, a thumbnail or a frame for its picture.' });
    this.pictureLink = el('a', { class: 'button', text: 'PNG', download: '', hidden: true });
    const pictureCard = el('section', { class: 'card picture-card' },
      el('div', { class: 'card-head' }, el('h2', { text: 'Picture' }), el('div', { class: 'tools' }, this.pictureLink)),
      el('div', { class: 'picture-frame' }, this.picture), this.pictureFacts);

    // The span: player and downloads.
    this.video = el('video', { class: 'player', controls: true, muted: true, playsinline: true, preload: 'auto' });
    if (s.keys) getJson(`${rec(s.id)}/keys${query({ n: 1 })}`).then((k) => { if (k.keys.length) this.video.poster = `${rec(s.id)}/picture/${k.keys[0].index}?w=640`; });
    this.video.muted = true;
    this.spanText = el('div', { class: 'span-text', text: 'Drag in the “select” lane below the timeline, or use “select view”, to pick a span.' });
    this.audioSelect = el('select', { title: 'what the recorder’s audio is' },
      el('option', { value: '', text: 'no sound' }), ...AUDIO_NAMES.map((n) => el('option', { value: n, text: n })));
    this.audioSelect.value = s.audio_codec || '';
    const recorderAudio = info.audio.codecs.some((c) => c.startsWith('audio-'));
    this.downloads = el('div', { class: 'downloads' });
    const playerCard = el('section', { class: 'card player-card' },
      el('div', { class: 'card-head' }, el('h2', { text: 'Span' }),
        el('div', { class: 'tools' }, recorderAudio ? el('label', { class: 'inline' }, 'audio is ', this.audioSelect) : null)),
      this.video, this.spanText, this.downloads);
    this.audioSelect.addEventListener('change', () => { if (this.span) this.setSpan(this.span, true); });

    // Problems and frames.
    this.problemsCard = el('section', { class: 'card' }, el('div', { class: 'card-head' },
      el('h2', { text: `Problems (${fmt.count(s.problems + s.notes)})` }),
      el('span', { class: 'hint', text: 'as framesift check reports them; click one to see it on the timeline' })));
    this.framesCard = el('section', { class: 'card' });
    this.kind = el('select', {}, ...KINDS.map(([v, t]) => el('option', { value: v, text: t })));
    this.framesCount = el('span', { class: 'hint' });
    this.framesCard.append(el('div', { class: 'card-head' }, el('h2', { text: 'Frames' }), this.framesCount, el('div', { class: 'tools' }, this.kind)));

    main.replaceChildren(head, timelineCard, el('div', { class: 'two' }, pictureCard, playerCard),
      el('div', { class: 'two' }, this.problemsCard, this.framesCard));

    this.timeline = new Timeline(timelineCard, s, {
      onPick: (ms, frame) => this.pickTime(ms, frame),
      onSpan: (span) => this.setSpan(span),
      onDamage: (first) => this.showProblem(first),
      onView: (v) => { if (this.timeline) this.showView(v); },
    });
    this.showView(this.timeline.view());
    this.makeProblems();
    this.makeFrames();
    this.pickTime(s.first_ms);
    window.fsxView.recording = this;
    window.fsxView.timeline = this.timeline;
  }

  legend() {
    const item = (cls, text) => el('span', { class: 'legend-item' }, el('span', { class: `swatch ${cls}` }), text);
    return el('div', { class: 'legend' }, item('video', 'video bit rate'), item('key', 'key picture'),
      item('audio', 'audio'), item('damage', 'damage'), item('clock', 'gap in the clock'), item('number', 'frames missing (numbers)'),
      item('selected', 'selected span'));
  }

  showView([a, b]) {
    this.viewText.textContent = `${this.timeline.timeText(a)} – ${this.timeline.timeText(b)} (${fmt.duration((b - a) / 1000)})`;
  }

  zoomBy(factor) {
    const [a, b] = this.timeline.view();
    const mid = (a + b) / 2;
    const half = ((b - a) * factor) / 2;
    return this.timeline.zoomTo(mid - half, mid + half);
  }

  selectView() {
    const [a, b] = this.timeline.view();
    this.timeline.select([a, Math.min(b, a + 30 * 60 * 1000)]);
  }

  async pickTime(ms, frame) {
    try {
      const f = frame !== undefined ? await getJson(`${rec(this.id)}/frame/${frame}`) : await getJson(`${rec(this.id)}/at${query({ ms })}`);
      this.showPicture(f);
      this.frameList.mark(undefined);
    } catch (e) {
      this.pictureFacts.textContent = e.message;
    }
  }

  showPicture(f) {
    const src = `${rec(this.id)}/picture/${f.index}`;
    this.picture.classList.add('loading');
    this.picture.onload = () => this.picture.classList.remove('loading');
    this.picture.onerror = () => { this.picture.classList.remove('loading'); this.pictureFacts.textContent = `frame #${f.index}: the picture does not decode`; };
    this.picture.src = src;
    this.picture.dataset.frame = f.index;
    this.pictureFacts.replaceChildren(...[el('b', { text: f.time }), ` · frame #${f.index} · ${f.kind} · ${fmt.count(f.length)} bytes · offset ${f.offset}`,
      f.flags ? el('span', { class: 'bad', text: ` · ${f.flags}` }) : null].filter(Boolean));
    this.pictureLink.href = `${src}?format=png&download=1`;
    this.pictureLink.hidden = false;
    this.timeline.showPick(f.ms);
  }

  async setSpan(span, again = false) {
    this.span = span;
    this.downloads.replaceChildren();
    if (!span) { this.spanText.textContent = 'No span selected.'; return; }
    let info;
    try {
      info = await getJson(`${rec(this.id)}/span${query({ from: span[0], to: span[1] + 1 })}`);
    } catch (e) {
      this.spanText.textContent = e.message;
      return;
    }
    if (this.span !== span) return;
    this.spanInfo = info;
    const seconds = (info.to_ms - info.from_ms) / 1000;
    this.spanText.replaceChildren(el('b', { text: `${info.from_time} – ${info.to_time}` }),
      ` · ${fmt.duration(seconds)} · ${fmt.bytes(info.bytes)} · frames ${info.first}–${info.last}` +
      (info.from_ms < span[0] ? ' (from the key picture before it)' : ''));
    if (info.too_long) {
      this.spanText.append(el('div', { class: 'bad', text: 'Too long to play or download: select at most 30 minutes (1 GiB).' }));
      return;
    }
    const params = { first: info.first, last: info.last, audio: this.audioSelect.value };
    const link = (what, text) => el('a', { class: 'button', href: `${rec(this.id)}/download${query({ what, ...params })}`, download: '', text });
    this.downloads.append(...[
      el('button', { class: 'primary', text: '▶ Play', onclick: () => this.play() }),
      link('mp4', 'MP4'), link('mkv', 'MKV'), link('video', 'video stream'),
      this.s.info.audio.codecs.length ? link('audio', 'audio stream') : null].filter(Boolean));
    if (again && this.video.src) this.play();
  }

  play() {
    const info = this.spanInfo;
    if (!info) return Promise.resolve();
    this.video.src = `${rec(this.id)}/play.mp4${query({ first: info.first, last: info.last, audio: this.audioSelect.value })}`;
    this.spanText.dataset.playing = 'yes';
    return this.video.play().catch(() => {});
  }

  makeProblems() {
    const total = this.s.problems + this.s.notes;
    const short = (t) => (this.s.wall_clock && t ? t.slice(11) : t);
    this.problemList = new VirtualList(this.problemsCard, {
      rowHeight: 44, height: 300, fit: true, cls: 'problems',
      columns: '120px 1fr',
      header: ['problem', 'what · where (time, offset, length)'].map((t) => el('span', { text: t })),
      fetchPage: async (start, count) => (await getJson(`${rec(this.id)}/problems${query({ start, count })}`)).problems,
      render: (p) => el('div', { class: p.note ? 'note-row' : 'problem-row', dataset: { offset: p.offset, ms: p.ms ?? '' } },
        el('span', { class: 'kind', text: p.note ? 'note' : p.kind }),
        el('span', { class: 'what' }, el('span', { class: 'detail', text: p.note ? `${p.kind}: ${p.detail}` : p.detail }),
          el('span', { class: 'where', text: `${p.time ? `${short(p.time)} · ` : ''}offset ${p.offset} · ${p.length} bytes` }))),
      onClick: async (i) => {
        const p = this.problemList.rowAt(i);
        if (!p || p.ms === undefined) return;
        this.problemList.mark(i);
        await this.timeline.focus(p.ms, 4000);
      },
    });
    this.problemList.setCount(total, 'No problems: framesift check finds this recording clean.');
  }

  async showProblem(first) {
    if (first < 0) return;
    this.problemList.scrollTo(first);
    this.problemList.mark(first);
    this.problemsCard.scrollIntoView({ behavior: 'smooth', block: 'nearest' });
  }

  makeFrames() {
    const short = (t) => (this.s.wall_clock && t && t.length > 11 ? t.slice(11) : t);
    this.frameList = new VirtualList(this.framesCard, {
      rowHeight: 26, height: 300, cls: 'frames',
      columns: '52px 80px 92px 52px 62px 64px 1fr',
      header: ['#', 'offset', 'kind', 'codec', 'bytes', 'picture', 'time · flags'].map((t) => el('span', { text: t })),
      fetchPage: async (start, count) => {
        const got = await getJson(`${rec(this.id)}/frames${query({ kind: this.kind.value, start, count })}`);
        return got.frames;
      },
      render: (f) => el('div', { class: `frame-row kind-${f.kind}${f.flags ? ' flagged' : ''}` },
        el('span', { class: 'num', text: f.index }), el('span', { class: 'num', text: `${f.offset}${f.exact ? '' : '~'}` }),
        el('span', { class: 'kind', text: f.kind }), el('span', { text: f.codec || '' }),
        el('span', { class: 'num', text: fmt.count(f.length) }), el('span', { text: f.picture || '' }),
        el('span', { class: 'time' }, short(f.time), f.flags ? el('span', { class: 'bad', text: ` ${f.flags}` }) : null)),
      onClick: (i) => {
        const f = this.frameList.rowAt(i);
        if (!f) return;
        this.frameList.mark(i);
        if (['key', 'predicted', 'bidirectional'].includes(f.kind) && f.length) this.showPicture(f);
        else this.timeline.showPick(f.ms);
      },
    });
    this.kind.addEventListener('change', () => this.loadFrames());
    this.loadFrames();
  }

  async loadFrames() {
    const got = await getJson(`${rec(this.id)}/frames${query({ kind: this.kind.value, start: 0, count: 1 })}`);
    this.framesCount.textContent = `${fmt.count(got.total)} of ${fmt.count(this.s.frames)}`;
    this.frameList.setCount(got.total, 'No frames of this kind.');
  }
}
