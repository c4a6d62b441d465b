// The page: the archive (#/), one recording (#/rec/ID) and the reports
// (#/report, #/report/ID), by the address's fragment.

import { ArchivePage } from './archive.js';
import { el } from './format.js';
import { showRecording } from './recording.js';
import { showArchiveReport, showRecordingReport } from './report.js';

window.fsxView = { shown: null };
const main = document.getElementById('main');
const crumbs = document.getElementById('crumbs');
const right = document.getElementById('bar-right');
let archive = null;

function setCrumbs(...parts) {
  crumbs.replaceChildren(el('a', { href: '#/', text: 'archive' }), ...parts.flatMap((p) => [el('span', { class: 'sep', text: '›' }), p instanceof Node ? p : el('span', { text: p })]));
}

async function route() {
  const hash = location.hash || '#/';
  if (archive) { archive.stop(); archive = null; }
  delete document.body.dataset.archive;
  document.getElementById('tooltip').hidden = true;
  main.replaceChildren(el('p', { class: 'loading', text: 'Loading…' }));
  right.replaceChildren();
  window.fsxView.shown = hash;
  try {
    let m;
    if ((m = hash.match(/^#\/rec\/(\d+)$/))) {
      right.append(el('a', { class: 'button', href: `#/report/${m[1]}`, text: 'report' }));
      await showRecording(main, Number(m[1]), (name) => setCrumbs(name));
    } else if ((m = hash.match(/^#\/report\/(\d+)$/))) {
      await showRecordingReport(main, Number(m[1]), (name) => setCrumbs(el('a', { href: `#/rec/${m[1]}`, text: name }), 'report'));
    } else if (hash === '#/report') {
      setCrumbs('report');
      await showArchiveReport(main);
    } else {
      setCrumbs();
      right.append(el('a', { class: 'button', href: '#/report', text: 'report' }));
      archive = new ArchivePage(main);
    }
  } catch (e) {
    main.replaceChildren(el('section', { class: 'card' }, el('p', { class: 'bad', text: `${e.message}` })));
  }
}

window.addEventListener('hashchange', route);
route();
