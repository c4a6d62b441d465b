// A list of many rows of one height, of which only those in sight (and a
// few around them) are in the document: a table of 10,000 files or of
// millions of frames scrolls as one of twenty. Rows come from an array, or
// a page at a time from the server (fetchPage(start, count) -> rows).

import { perFrame } from './api.js';

export class VirtualList {
  // fit: the list is no taller than its rows.
  constructor(parent, { rowHeight = 28, height = 420, fit = false, columns, header, render, fetchPage, pageSize = 200, onClick, cls = '' }) {
    this.maxHeight = height;
    this.fit = fit;
    this.rowHeight = rowHeight;
    this.render = render;
    this.fetchPage = fetchPage;
    this.pageSize = pageSize;
    this.onClick = onClick;
    this.rows = [];
    this.count = 0;
    this.pages = new Map();
    this.generation = 0;
    this.root = document.createElement('div');
    this.root.className = `vlist ${cls}`;
    this.root.style.setProperty('--columns', columns);
    if (header) {
      this.head = document.createElement('div');
      this.head.className = 'vlist-head vlist-row';
      this.head.append(...header);
      this.root.append(this.head);
    }
    this.scroller = document.createElement('div');
    this.scroller.className = 'vlist-scroll';
    this.scroller.style.height = `${height}px`;
    this.spacer = document.createElement('div');
    this.spacer.className = 'vlist-spacer';
    this.body = document.createElement('div');
    this.body.className = 'vlist-body';
    this.spacer.append(this.body);
    this.scroller.append(this.spacer);
    this.empty = document.createElement('div');
    this.empty.className = 'vlist-empty';
    this.root.append(this.scroller, this.empty);
    parent.append(this.root);
    this.update = perFrame(() => this.draw());
    this.scroller.addEventListener('scroll', () => this.update());
    this.body.addEventListener('click', (e) => {
      const row = e.target.closest('.vlist-row');
      if (row && this.onClick) this.onClick(Number(row.dataset.index), row);
    });
  }

  // Rows from an array.
  setRows(rows, emptyText = 'Nothing to show') {
    this.rows = rows;
    this.setCount(rows.length, emptyText);
  }

  // Rows from the server: the number of rows; pages are fetched when seen.
  setCount(n, emptyText = 'Nothing to show') {
    this.count = n;
    this.generation += 1;
    this.pages.clear();
    this.spacer.style.height = `${n * this.rowHeight}px`;
    if (this.fit) this.scroller.style.height = `${Math.min(this.maxHeight, Math.max(n, 1) * this.rowHeight + 2)}px`;
    this.empty.textContent = n ? '' : emptyText;
    this.empty.hidden = n > 0;
    this.draw();
  }

  scrollTo(index) {
    const top = index * this.rowHeight;
    const view = this.scroller.clientHeight;
    if (top < this.scroller.scrollTop || top + this.rowHeight > this.scroller.scrollTop + view)
      this.scroller.scrollTop = Math.max(0, top - view / 3);
    this.draw();
  }

  mark(index) {
    this.marked = index;
    this.draw();
  }

  rowAt(i) {
    if (!this.fetchPage) return this.rows[i];
    const page = Math.floor(i / this.pageSize);
    const rows = this.pages.get(page);
    if (rows === undefined) {
      this.pages.set(page, null);
      const generation = this.generation;
      Promise.resolve(this.fetchPage(page * this.pageSize, this.pageSize)).then((got) => {
        if (generation !== this.generation) return;
        this.pages.set(page, got);
        this.update();
      }).catch(() => { if (generation === this.generation) this.pages.delete(page); });
      return undefined;
    }
    return rows ? rows[i - page * this.pageSize] : undefined;
  }

  draw() {
    const h = this.rowHeight;
    const top = this.scroller.scrollTop;
    const first = Math.max(0, Math.floor(top / h) - 8);
    const last = Math.min(this.count, Math.ceil((top + this.scroller.clientHeight) / h) + 8);
    this.body.style.transform = `translateY(${first * h}px)`;
    const nodes = [];
    for (let i = first; i < last; i += 1) {
      const data = this.rowAt(i);
      let row;
      if (data === undefined) {
        row = document.createElement('div');
        row.className = 'vlist-row pending';
        row.textContent = '…';
      } else {
        row = this.render(data, i);
        row.classList.add('vlist-row');
      }
      row.dataset.index = i;
      if (i === this.marked) row.classList.add('marked');
      nodes.push(row);
    }
    this.body.replaceChildren(...nodes);
  }
}
