#!/usr/bin/python3
"""The browser's rows of `make bench`, measured in headless Chromium beside the native
build in the same run, in the table format of scripts/bench.sh:

- the whole show in the page's test mode (virtual time, as fast as the page runs) and the
  native obuk-capture with the same options, medians of a few runs, and their ratio
  (target: at most 1.3);
- the frame of every part in the browser and natively, measured the same way on both
  sides: the wall time between the part's start and end lines of the trace, as they come
  from the program, over the part's ticks (the mean frame; target: at most 1.5 x native),
  and beside it the native median frame of bench/show_parts_bench;
- what the page downloads: the real-time module (wasm + js), the test mode's module, the
  page's own files, the data;
- the time from the gesture to the first frame of the menu on 127.0.0.1, with a key
  pressed the moment the page is ready for one (target: at most 500 ms), and from
  loading the page to that frame.

The browser's and the native runs take turns, and each ratio is the median of the
ratios of the turns' two runs: a shared machine's speed swings by half or more over
seconds, and a turn's two runs meet about the same. A target that is missed is marked
MISSED on its row.

Usage: scripts/web-bench.py SITE_DIR NATIVE_BUILD_DIR [RUNS]     (RUNS: turns, 5 by default)
"""
import gzip
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE_DIR, 'tests', 'web'))


SHOW_TARGET = 1.3        # the whole show in the browser against natively, at most
PART_TARGET = 1.5        # a part's frame in the browser against natively, at most
MENU_TARGET_MS = 500     # from the gesture to the menu's first frame, at most
TICK_RATE = 70
TRACE_LINE = re.compile(r'^(-?\d+\.\d{3}) (start|end|music|sync) (.*)$')


def row(name, value, unit, note=''):
    print(f'{name:<52} {value:>9} {unit}' + (f'   {note}' if note else ''), flush=True)


def target_note(value, most, text):
    return f'target {text}' + ('' if value <= most else ', MISSED')


def offline_files(site):
    """The files the page's offline copy fetches on the first visit, as the build lists them."""
    with open(os.path.join(site, 'obuk-build.js'), encoding='utf-8') as f:
        text = f.read()
    listed = text.split('files: [', 1)[1].split(']', 1)[0]
    return [line.strip().strip("',") for line in listed.splitlines() if line.strip()]


def size_row(name, paths):
    raw = sum(os.path.getsize(p) for p in paths)
    packed = sum(len(gzip.compress(open(p, 'rb').read(), 6)) for p in paths)
    row(name, f'{raw / 1024:.0f}', 'KiB', f'{packed / 1024:.0f} KiB with gzip')


class PartClock:
    """The mean frame of each part from trace lines and the moments they came (ms)."""

    def __init__(self):
        self.open = {}
        self.mean_ms = {}

    def line(self, text, at_ms):
        match = TRACE_LINE.match(text)
        if not match:
            return
        seconds, kind, name = float(match[1]), match[2], match[3]
        if kind == 'start':
            self.open[name] = (seconds, at_ms)
        elif kind == 'end' and name in self.open:
            start_seconds, start_ms = self.open.pop(name)
            ticks = round((seconds - start_seconds) * TICK_RATE)
            if ticks > 0:
                self.mean_ms[name] = (at_ms - start_ms) / ticks


def native_show(build):
    """One whole native capture: its time, and the mean frame of every part from its
    trace lines read as they come."""
    clock = PartClock()
    with tempfile.TemporaryDirectory() as folder:
        start = time.monotonic()
        program = subprocess.Popen([os.path.join(build, 'obuk-capture'), '--trace', '--wav',
                                    os.path.join(folder, 'show.wav')],
                                   cwd=os.path.join(build, 'data'), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                   text=True)
        for line in program.stderr:
            clock.line(line.rstrip('\n'), time.monotonic() * 1000)
        if program.wait() != 0:
            raise RuntimeError(f'obuk-capture ended with status {program.returncode}')
        return time.monotonic() - start, clock.mean_ms


def native_part_frames(build):
    program = os.path.join(build, 'bench', 'show_parts_bench')
    if not os.access(program, os.X_OK):
        return {}
    result = subprocess.run([program, '--benchmark_format=json'], capture_output=True, check=True)
    parts = {}
    for b in json.loads(result.stdout)['benchmarks']:
        parts[b['name'].split('/')[1]] = b['real_time'] / 1000  # microseconds to milliseconds
    return parts


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__.strip())
    site, build = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    import webtest
    webtest.settings.site = site
    try:
        browser = webtest.Browser()
    except SystemExit:
        print('browser rows skipped: Chromium cannot start here')
        return
    print()
    print(f'{"browser (headless Chromium) beside native":<52} {"median":>9}')
    try:
        # The browser's and the native runs take turns, so that both meet the same
        # load of a shared machine.
        virtual_seconds = None
        web_times, web_parts, native_times, native_runs = [], [], [], []
        for _ in range(runs):
            run = webtest.VirtualRun(browser, [])
            if run.status != 0:
                raise RuntimeError(f'the test mode ended with status {run.status}')
            web_times.append(run.seconds)
            web_parts.append(browser.js('return obuk.partFrames'))
            last = run.trace[-1] if run.trace else '0'
            virtual_seconds = float(last.split(' ')[0])
            seconds, parts = native_show(build)
            native_times.append(seconds)
            native_runs.append(parts)
        web = statistics.median(web_times)
        native = statistics.median(native_times)
        native_parts = {name: statistics.median(p[name] for p in native_runs if name in p) for name in native_runs[-1]}
        row('web_show_virtual', f'{web:.2f}', 's', f'{virtual_seconds / web:.1f} x real time')
        row('native_capture_show', f'{native:.2f}', 's', f'{virtual_seconds / native:.1f} x real time')
        ratio = statistics.median(w / n for w, n in zip(web_times, native_times))
        row('web_show_virtual_vs_native', f'{ratio:.2f}', 'x', target_note(ratio, SHOW_TARGET, f'at most {SHOW_TARGET}'))

        medians = native_part_frames(build)
        # In the show's order, as the trace has them.
        for name in native_parts:
            key = name.replace(' ', '_')
            turns = [(p[name]['meanMs'], n[name]) for p, n in zip(web_parts, native_runs) if name in p and name in n]
            if not turns:
                continue
            mean = statistics.median(w for w, _ in turns)
            part_ratio = statistics.median(w / n if n > 0 else 0 for w, n in turns)
            note = f'native {native_parts[name]:.3f} ms, {part_ratio:.2f} x, ' + \
                target_note(part_ratio, PART_TARGET, f'at most {PART_TARGET}')
            if key in medians:
                note += f'; native median frame {medians[key]:.3f} ms'
            row(f'web_part_frame/{key}', f'{mean:.3f}', 'ms', note)

        size_row('web_download_module (obuk.wasm + obuk.js)', [os.path.join(site, 'obuk.wasm'), os.path.join(site, 'obuk.js')])
        size_row('web_download_test_mode (obuk-capture.wasm + .js)',
                 [os.path.join(site, n) for n in ('obuk-capture.wasm', 'obuk-capture.js', 'obuk-capture-worker.js',
                                                  'obuk-virtual.js')])
        kept = offline_files(site)
        data = ('obuk.dat', 'tsss.xm', 'gosub2.xm', 'greet.xm')
        page_files = [n for n in kept + ['obuk-sw.js', 'obuk-build.js']
                      if n not in data + ('obuk.wasm', 'obuk.js', 'obuk-capture-worker.js', 'obuk-virtual.js')
                      and not n.startswith('icons/')]
        size_row('web_download_page (html, css, scripts, service worker, manifest)',
                 [os.path.join(site, n) for n in page_files])
        size_row('web_download_icons (the installed app\'s icons)',
                 [os.path.join(site, n) for n in kept if n.startswith('icons/')])
        size_row('web_download_data (obuk.dat and the modules)', [os.path.join(site, n) for n in data])
        size_row('web_download_first_visit (all the offline copy keeps)',
                 [os.path.join(site, n) for n in kept + ['obuk-sw.js', 'obuk-build.js']])

        gestures, loads = [], []
        for _ in range(runs):
            browser.open()
            browser.wait_for('return obuk.timing.ready !== undefined', 60, 'the page to load')
            from selenium.webdriver.common.action_chains import ActionChains
            ActionChains(browser.driver).send_keys(' ').perform()
            timing = browser.wait_for('return obuk.timing.firstMenuFrame !== undefined && obuk.timing', 30, 'the menu')
            gestures.append(timing['firstMenuFrame'] - timing['gesture'])
            loads.append(timing['ready'] + timing['firstMenuFrame'] - timing['gesture'])
        gesture = statistics.median(gestures)
        row('web_gesture_to_first_menu_frame', f'{gesture:.0f}', 'ms',
            'on 127.0.0.1, ' + target_note(gesture, MENU_TARGET_MS, f'at most {MENU_TARGET_MS} ms'))
        row('web_load_to_first_menu_frame', f'{statistics.median(loads):.0f}', 'ms', 'on 127.0.0.1, key at once')
    finally:
        browser.close()


if __name__ == '__main__':
    main()
