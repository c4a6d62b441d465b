#!/usr/bin/python3
"""framesift view's targets, measured in headless Chromium on a release build.

  view-bench.py [BUILD_DIR]     (default build/bench; FRAMESIFT_BENCH_DIR for the inputs)

- A 2 GB program stream as recorders write it (704x576 H.264, MPEG audio,
  made by bench/compare --make): the file read once by the server, then the
  first timeline drawn (from opening the page to the bins drawn) under 1 s,
  each zoom step answered (asked to drawn) under 100 ms, the server's peak
  resident memory under 64 MB. Before it counts, the page's frame count is
  the one framesift info gives, and every zoom drew the bins of its view.
- An archive of 10,000 files: listed without blocking the page (no task of
  the page's thread longer than 200 ms while the rows come in), every row read.
"""

import json
import os
import re
import shutil
import subprocess
import sys
import time
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, 'build', 'bench'))
TOOL = os.path.join(BUILD, 'tools', 'framesift')
WORK = os.environ.get('FRAMESIFT_BENCH_DIR', '/dev/shm/framesift-bench')
ROWS = []


def row(what, value, target, met, note=''):
    ROWS.append((what, value, target, 'yes' if met else 'no', note))
    print(f'{what:<52} {value:>14} {target:>10} {"yes" if met else "no":>4}  {note}', flush=True)


def machine():
    with open('/proc/cpuinfo') as f:
        model = next((l.split(':', 1)[1].strip() for l in f if l.startswith('model name')), '?')
    load = os.getloadavg()[0]
    return f'{model}, {os.cpu_count()} cores (load {load:.1f})'


class View:
    def __init__(self, *args):
        self.process = subprocess.Popen([TOOL, 'view', *args], stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline()
        m = re.search(r'(http://127\.0\.0\.1:(\d+))/\?t=([0-9a-f]+)', line)
        if not m:
            raise RuntimeError(line)
        self.url, self.base, self.port, self.token = m.group(0), m.group(1), m.group(2), m.group(3)

    def get(self, path):
        request = urllib.request.Request(self.base + path, headers={'Cookie': f'framesift-{self.port}={self.token}'})
        with urllib.request.urlopen(request) as r:
            return json.loads(r.read())

    def wait_read(self):
        while True:
            a = self.get('/api/archive?since=0')
            if a['done'] == a['total'] and not a['reading']:
                return a
            time.sleep(0.05)

    def memory(self):
        with open(f'/proc/{self.process.pid}/status') as f:
            fields = dict(l.split(':', 1) for l in f if ':' in l)
        return int(fields['VmHWM'].split()[0]) / 1024, int(fields['VmRSS'].split()[0]) / 1024

    def stop(self):
        self.process.send_signal(2)
        return self.process.wait(30)


def browser():
    options = webdriver.ChromeOptions()
    for a in ['--headless=new', '--window-size=1400,1000', '--disable-gpu', '--force-device-scale-factor=1']:
        options.add_argument(a)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    d = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
    d.set_script_timeout(120)
    return d


def big_recording(d):
    made = subprocess.run([os.path.join(BUILD, 'bench', 'compare'), '--make', 'ps-recorder-h264', str(2 * 10**9)],
                          capture_output=True, text=True, env={**os.environ, 'FRAMESIFT_BENCH_DIR': WORK})
    path = made.stdout.strip().splitlines()[-1] if made.returncode == 0 else ''
    if not path:
        sys.exit(f'no 2 GB recording: {made.stderr}')
    info = json.loads(subprocess.run([TOOL, 'info', '--json', path], capture_output=True, text=True).stdout)
    size, frames = info['size'], info['frames']['total']
    print(f'the 2 GB recording: {path}, {size} bytes, {frames} frames '
          f'({info["frames"]["video"]} video, {info["frames"]["audio"]} audio), {info["time"]["seconds"]:.0f} s')
    view = View(path)
    started = time.time()
    archive = view.wait_read()
    read = time.time() - started
    row('read once by the server (2 GB)', f'{read:.2f} s', '-', True, f'{size / read / 1e6:.0f} MB/s')
    # The first timeline: from opening the page (the file read) to the bins drawn.
    d.get(view.url)  # the token into the cookie
    d.get('about:blank')
    d.get(view.base + '/#/rec/0')  # a new page: its clock starts as it is opened
    drawn = None
    for _ in range(200):
        drawn = d.execute_script("const t = window.fsxView && window.fsxView.timeline;"
                                 "return t && t.firstDrawn ? t.firstDrawn : null;")
        if drawn:
            break
        time.sleep(0.05)
    summary = view.get('/api/rec/0')
    bins = view.get(f"/api/rec/0/bins?n=1200")
    right = summary['frames'] == frames and sum(bins['frames']) == frames and archive['rows'][0]['state'] == 'done'
    row('first timeline drawn (page opened to bins drawn)', f'{drawn:.0f} ms' if drawn else 'none', '< 1000 ms',
        bool(drawn) and drawn < 1000 and right, '' if right else 'INVALID: frame counts differ')
    # Zoom steps: each halves the span in view, then back out; each must
    # draw the bins of its own view.
    steps = d.execute_async_script("""
        const done = arguments[0];
        (async () => {
          const page = window.fsxView.recording, t = window.fsxView.timeline, times = [];
          for (const f of [0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 2, 2, 2, 2]) {
            const start = performance.now();
            await page.zoomBy(f);
            const [a, b] = t.view();
            times.push({ms: performance.now() - start, right: t.bins.from === a && t.bins.to === b});
          }
          return times;
        })().then(done);""")
    worst = max(s['ms'] for s in steps)
    right = all(s['right'] for s in steps)
    row('zoom step answered (asked to drawn), worst of 12', f'{worst:.0f} ms', '< 100 ms', worst < 100 and right,
        f"median {sorted(s['ms'] for s in steps)[6]:.0f} ms" + ('' if right else ' INVALID'))
    peak, now = view.memory()
    row("server's peak resident memory", f'{peak:.1f} MB', '< 64 MB', peak < 64, f'now {now:.1f} MB')
    view.stop()
    return frames


def big_archive(d):
    folder = os.path.join(WORK, 'view-archive-10000')
    sample = os.path.join(WORK, 'view-sample.sc')
    if not os.path.isdir(folder) or len(os.listdir(folder)) != 10000:
        shutil.rmtree(folder, ignore_errors=True)
        samples = os.path.join(WORK, 'view-samples')
        os.makedirs(samples, exist_ok=True)
        subprocess.run([os.path.join(BUILD, 'tools', 'framesift-make-samples'), samples], check=True, capture_output=True)
        shutil.copy(os.path.join(samples, 'startcode-damaged.sc'), sample)
        os.makedirs(folder)
        # A hundred folders of a hundred small damaged recordings.
        for i in range(100):
            os.makedirs(os.path.join(folder, f'day-{i:03d}'))
            for j in range(100):
                shutil.copy(sample, os.path.join(folder, f'day-{i:03d}', f'{j:03d}.sc'))
    view = View(folder)
    d.get(view.url)  # the archive page, from the start of the read
    started = time.time()
    d.execute_script("""
        window.longest = 0;
        new PerformanceObserver((l) => { for (const e of l.getEntries()) window.longest = Math.max(window.longest, e.duration); })
          .observe({type: 'longtask', buffered: true});""")
    while not d.execute_script("return document.body.dataset.archive === 'read';"):
        time.sleep(0.1)
        if time.time() - started > 600:
            break
    listed = time.time() - started
    count = d.execute_script("return window.fsxView.archive.visible.length;")
    longest = d.execute_script("return window.longest;")
    if not d.execute_script("return PerformanceObserver.supportedEntryTypes.includes('longtask');"):
        longest = float('inf')  # not measured: the row cannot count
    a = view.get('/api/archive?since=0')
    right = count == 10000 and all(r['state'] == 'done' for r in a['rows'])
    row('archive of 10,000 files: longest task of the page', f'{longest:.0f} ms', '< 200 ms', longest < 200 and right,
        f'all listed and read in {listed:.1f} s' + ('' if right else f' INVALID: {count} rows'))
    view.stop()


def main():
    print(f'machine: {machine()}')
    d = browser()
    try:
        big_recording(d)
        big_archive(d)
    finally:
        d.quit()
    met = sum(1 for r in ROWS if r[3] == 'yes')
    print(f'{met} of {len(ROWS)} rows met')


if __name__ == '__main__':
    main()
