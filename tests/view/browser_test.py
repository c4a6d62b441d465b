#!/usr/bin/python3
"""framesift view in headless Chromium, as a person uses it.

Opens the archive page of the sample recordings and a few corpus files and
checks every row against framesift check; opens recordings and checks the
key-picture marks against framesift frames --kind key (at a zoom where each
key picture has a bin of its own), the damage bands and the problem list
against framesift check --json, that the thumbnails load, and that the
<video> of a span plays, H.264 and MPEG-4 Part 2 alike; saves a screenshot of
each page and compares it loosely with the reference beside this file.

Usage: browser_test.py BUILD_DIR [OUT_DIR]   (FRAMESIFT_UPDATE_REFERENCE=1
writes the references instead of comparing).
"""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from PIL import Image, ImageChops, ImageStat
from selenium import webdriver
from selenium.webdriver.chrome.service import Service

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, 'build', 'dev'))
OUT = os.path.abspath(sys.argv[2] if len(sys.argv) > 2 else os.path.join(BUILD, 'browser-test'))
TOOL = os.path.join(BUILD, 'tools', 'framesift')
REFERENCE = os.path.join(HERE, 'reference')
CORPUS = ['ff-avi-mpeg4-mulaw.avi', 'ff-vob-h264-mp2.vob', 'ff-avi-mjpeg-alaw.avi']
# How far a screenshot may be from its reference (mean of the grey levels'
# differences at a small size, 0..255): layout that moves, not a pixel.
LOOSE = 14.0

state = {}


def tool(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True, check=False)


def setUpModule():
    work = tempfile.mkdtemp(prefix='framesift-browser-')
    state['work'] = work
    folder = os.path.join(work, 'archive')
    os.makedirs(folder)
    subprocess.run([os.path.join(BUILD, 'tools', 'framesift-make-samples'), folder], check=True, capture_output=True)
    for name in CORPUS:
        shutil.copy(os.path.join(SOURCE, 'tests', 'data', 'corpus', name), folder)
    with open(os.path.join(folder, 'notes.txt'), 'w') as f:
        f.write('not a recording\n' * 100)
    state['folder'] = folder
    view = subprocess.Popen([TOOL, 'view', '-j', '2', '--audio-codec', 'alaw', folder], stdout=subprocess.PIPE, text=True)
    line = view.stdout.readline()
    state['view'] = view
    match = re.search(r'(http://127\.0\.0\.1:\d+)/\?t=([0-9a-f]+)', line)
    if not match:
        raise RuntimeError(f'framesift view said: {line!r}')
    state['base'] = match.group(1)
    options = webdriver.ChromeOptions()
    for a in ['--headless=new', '--autoplay-policy=no-user-gesture-required', '--window-size=1400,1000',
              '--force-device-scale-factor=1', '--hide-scrollbars', '--lang=en-US', '--disable-gpu']:
        options.add_argument(a)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
    driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
    driver.set_script_timeout(60)
    state['driver'] = driver
    driver.get(match.group(0))  # the token becomes the cookie
    os.makedirs(OUT, exist_ok=True)


def tearDownModule():
    if 'driver' in state:
        state['driver'].quit()
    if 'view' in state:
        state['view'].send_signal(2)
        assert state['view'].wait(20) == 0, 'framesift view did not stop cleanly on Ctrl-C'
    shutil.rmtree(state.get('work', ''), ignore_errors=True)


def wait(test, condition, seconds=30, what='the page'):
    end = time.time() + seconds
    while time.time() < end:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    test.fail(f'{what} did not come within {seconds} s')


def fetch(path):
    return state['driver'].execute_async_script(
        'fetch(arguments[0]).then(r => r.json()).then(arguments[1], e => arguments[1]({error: String(e)}));', path)


class ViewPages(unittest.TestCase):
    def open(self, fragment, width=1400, height=1000):
        d = state['driver']
        d.set_window_size(width, height)
        d.get(state['base'] + '/' + fragment)
        return d

    def ids(self):
        return {os.path.basename(r['file']): r['id'] for r in fetch('/api/archive')['rows']}

    def open_recording(self, name, height=1000):
        d = self.open(f'#/rec/{self.ids()[name]}', height=height)
        wait(self, lambda: d.execute_script(
            "const t = document.querySelector('.timeline'); return t && t.dataset.drawn === 'yes';"), what='the timeline')
        return d

    def screenshot(self, name):
        d = state['driver']
        d.execute_script("document.getElementById('tooltip').hidden = true;")
        path = os.path.join(OUT, f'{name}.png')
        d.save_screenshot(path)
        reference = os.path.join(REFERENCE, f'{name}.png')
        if os.environ.get('FRAMESIFT_UPDATE_REFERENCE') == '1' or not os.path.exists(reference):
            os.makedirs(REFERENCE, exist_ok=True)
            shutil.copy(path, reference)
            return
        small = (140, 100)
        got = Image.open(path).convert('L').resize(small)
        want = Image.open(reference).convert('L').resize(small)
        difference = ImageStat.Stat(ImageChops.difference(got, want)).mean[0]
        self.assertLess(difference, LOOSE, f'{name}: the page looks other than {reference} ({difference:.1f})')

    def test_archive_lists_every_file_with_checks_status(self):
        d = self.open('#/', height=900)
        wait(self, lambda: d.execute_script("return document.body.dataset.archive === 'read';"), 60, 'the archive')
        rows = d.execute_script("""
            return [...document.querySelectorAll('.file-row')].map(r => ({
              file: r.querySelector('.file').textContent, state: r.dataset.state,
              format: r.children[1].textContent, status: r.querySelector('.badge').textContent}));""")
        files = sorted(os.listdir(state['folder']))
        self.assertEqual(sorted(os.path.basename(r['file']) for r in rows), files)
        for r in rows:
            path = os.path.join(state['folder'], os.path.basename(r['file']))
            check = tool('check', '--json', path)
            if check.returncode == 3:
                self.assertEqual(r['state'], 'failed', r)
                self.assertEqual(r['status'], 'format not recognised', r)
                continue
            report = json.loads(check.stdout)
            info = json.loads(tool('info', '--json', path).stdout)
            self.assertEqual(r['format'], info['format'], r)
            problems = [p for p in report['problems'] if not p['note']]
            notes = len(report['problems']) - len(problems)
            if report['clean']:
                self.assertEqual(r['status'], 'clean' if not notes else f"clean, {notes} note{'s' if notes > 1 else ''}", r)
            else:
                self.assertEqual(r['status'], f"{len(problems)} problem{'s' if len(problems) > 1 else ''}", r)
        self.screenshot('archive')

    def test_key_picture_marks_are_the_key_frames(self):
        name = 'jxmf-clean.jxmf'
        d = self.open_recording(name)
        s = fetch(f"/api/rec/{self.ids()[name]}")
        d.execute_async_script('window.fsxView.timeline.zoomTo(arguments[0], arguments[1]).then(arguments[2]);',
                               s['first_ms'], s['last_ms'] + 1)
        marks = d.execute_script(
            "return [...document.querySelectorAll('path.key-mark')].map(m => [Number(m.dataset.frame), Number(m.dataset.count)]);")
        self.assertTrue(all(count == 1 for _, count in marks), marks)  # a bin for each key picture
        offsets = [fetch(f"/api/rec/{s['id']}/frame/{frame}")['offset'] for frame, _ in marks]
        keys = [json.loads(l)['offset'] for l in tool('frames', '--json', '--kind', 'key',
                                                       os.path.join(state['folder'], name)).stdout.splitlines()]
        self.assertEqual(offsets, keys)
        self.assertEqual(len(keys), 4)

    def test_damage_bands_and_problems_are_checks(self):
        name = 'jxmf-damaged.jxmf'
        d = self.open_recording(name, height=1700)
        report = json.loads(tool('check', '--json', os.path.join(state['folder'], name)).stdout)
        damage = [p for p in report['problems'] if not p['note']]
        self.assertGreater(len(damage), 0)
        bands = d.execute_script(
            "return [...document.querySelectorAll('g.damage-band')].map(b => Number(b.dataset.problems));")
        self.assertEqual(sum(bands), len(damage))
        listed = wait(self, lambda: d.execute_script(
            "const r = [...document.querySelectorAll('.problem-row, .note-row')]; return r.length ? r.map(x => Number(x.dataset.offset)) : null;"),
            what='the problem list')
        self.assertEqual(listed, [p['offset'] for p in report['problems']])
        d.execute_script('window.fsxView.recording.selectView();')  # the span's downloads in the picture too
        wait(self, lambda: d.execute_script("return !!document.querySelector('.downloads button.primary');"), what='the span')
        self.wait_pictures(d)
        self.screenshot('recording')

    def wait_pictures(self, d):
        loaded = "return [...document.querySelectorAll('img.thumb, img.picture')].every(i => i.complete && i.naturalWidth > 0);"
        wait(self, lambda: d.execute_script("return document.querySelectorAll('img.thumb').length > 0;"), what='thumbnails')
        wait(self, lambda: d.execute_script(loaded), what='the pictures')

    def test_thumbnails_load(self):
        for name in ['jxmf-clean.jxmf', 'ff-avi-mpeg4-mulaw.avi', 'ff-avi-mjpeg-alaw.avi']:
            d = self.open_recording(name)
            self.wait_pictures(d)
            widths = d.execute_script("return [...document.querySelectorAll('img.thumb')].map(i => i.naturalWidth);")
            self.assertTrue(widths and all(w > 0 for w in widths), (name, widths))

    def test_video_of_a_span_plays(self):
        # H.264 copied; MPEG-4 Part 2 (JXNK, an AVI file) transcoded.
        for name in ['jxmf-clean.jxmf', 'jxnk-clean.jxnk', 'ff-avi-mpeg4-mulaw.avi']:
            d = self.open_recording(name)
            d.execute_script('window.fsxView.recording.selectView();')
            wait(self, lambda: d.execute_script("return !!document.querySelector('.downloads button.primary');"),
                 what='the span')
            d.execute_script("document.querySelector('.downloads button.primary').click();")
            played = wait(self, lambda: d.execute_script(
                "const v = document.querySelector('video.player'); return v.error ? 'error ' + v.error.code : (v.currentTime > 0.3 && v.currentTime);"),
                what=f'{name}: the video playing')
            self.assertNotIsInstance(played, str, f'{name}: {played}')

    def test_report_prints_what_was_found(self):
        name = 'jxmf-damaged.jxmf'
        d = self.open(f"#/report/{self.ids()[name]}", height=1200)
        wait(self, lambda: d.execute_script(
            "return document.querySelectorAll('.report-table.problems tbody tr').length > 0 && document.querySelectorAll('.sheet img').length > 0;"),
            what='the report')
        wait(self, lambda: d.execute_script("return [...document.querySelectorAll('.sheet img')].every(i => i.complete && i.naturalWidth > 0);"),
             what='its pictures')
        d.execute_script("document.querySelector('.sha button').click();")
        digest = wait(self, lambda: d.execute_script("return document.querySelector('.sha').dataset.sha256;"), what='the SHA-256')
        want = subprocess.run(['sha256sum', os.path.join(state['folder'], name)], capture_output=True, text=True).stdout[:64]
        self.assertEqual(digest, want)
        self.screenshot('report')


if __name__ == '__main__':
    result = unittest.main(argv=[sys.argv[0], '-v'], exit=False).result
    failed = len(result.failures) + len(result.errors)
    print(f'{result.testsRun - failed} passed, {failed} failed')
    sys.exit(1 if failed else 0)
