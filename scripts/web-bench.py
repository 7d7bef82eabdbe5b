#!/usr/bin/python3
"""The browser's rows of `make bench`, measured in headless Chromium beside the native
build in the same run, in the table format of scripts/bench.sh:

- the whole show in the page's test mode (virtual time, as fast as the page runs) and the
  native obuk-capture with the same options, medians of a few runs, and their ratio;
- the median frame of every part in the browser and natively (bench/show_parts_bench);
- what the page downloads: the module (wasm + js), the page's own files, the data;
- the time from loading the page on 127.0.0.1 to the first frame of the menu, with a key
  pressed the moment the page asks for one.

Usage: scripts/web-bench.py SITE_DIR NATIVE_BUILD_DIR [RUNS]
"""
import gzip
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(SOURCE_DIR, 'tests', 'web'))


def row(name, value, unit, note=''):
    print(f'{name:<52} {value:>9} {unit}' + (f'   {note}' if note else ''), flush=True)


def size_row(name, paths):
    raw = sum(os.path.getsize(p) for p in paths)
    packed = sum(len(gzip.compress(open(p, 'rb').read(), 6)) for p in paths)
    row(name, f'{raw / 1024:.0f}', 'KiB', f'{packed / 1024:.0f} KiB with gzip')


def native_show_seconds(build, runs):
    data = os.path.join(build, 'data')
    times = []
    with tempfile.TemporaryDirectory() as folder:
        for _ in range(runs):
            start = time.monotonic()
            subprocess.run([os.path.join(build, 'obuk-capture'), '--trace', '--wav', os.path.join(folder, 'show.wav')],
                           cwd=data, capture_output=True, check=True)
            times.append(time.monotonic() - start)
    return statistics.median(times)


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
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 3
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
        virtual_seconds = None
        web_times, part_frames = [], []
        for _ in range(runs):
            run = webtest.VirtualRun(browser, [])
            if run.status != 0:
                raise RuntimeError(f'the test mode ended with status {run.status}')
            web_times.append(run.seconds)
            part_frames.append(browser.js('return obuk.partFrames'))
            last = run.trace[-1] if run.trace else '0'
            virtual_seconds = float(last.split(' ')[0])
        web = statistics.median(web_times)
        native = native_show_seconds(build, runs)
        row('web_show_virtual', f'{web:.2f}', 's', f'{virtual_seconds / web:.1f} x real time')
        row('native_capture_show', f'{native:.2f}', 's', f'{virtual_seconds / native:.1f} x real time')
        row('web_show_virtual_vs_native', f'{web / native:.2f}', 'x')

        natives = native_part_frames(build)
        names = list(part_frames[-1])
        # In the show's order, as the native benchmark lists the parts.
        names.sort(key=lambda n: list(natives).index(n.replace(' ', '_')) if n.replace(' ', '_') in natives else 99)
        for name in names:
            key = name.replace(' ', '_')
            median = statistics.median(p[name]['medianMs'] for p in part_frames if name in p)
            note = ''
            if key in natives and natives[key] > 0:
                note = f'native {natives[key]:.3f} ms, {median / natives[key]:.2f} x'
            row(f'web_part_frame/{key}', f'{median:.3f}', 'ms', note)

        size_row('web_download_module (obuk.wasm + obuk.js)', [os.path.join(site, 'obuk.wasm'), os.path.join(site, 'obuk.js')])
        size_row('web_download_page (html, css, scripts)',
                 [os.path.join(site, n) for n in ('index.html', 'obuk.css', 'obuk-page.js', 'obuk-audio.js')])
        size_row('web_download_data (obuk.dat and the modules)',
                 [os.path.join(site, n) for n in ('obuk.dat', 'tsss.xm', 'gosub2.xm', 'greet.xm')])

        loads = []
        for _ in range(runs):
            browser.open()
            browser.wait_for('return obuk.timing.ready !== undefined', 60, 'the page to load')
            from selenium.webdriver.common.action_chains import ActionChains
            ActionChains(browser.driver).send_keys(' ').perform()
            timing = browser.wait_for('return obuk.timing.firstMenuFrame !== undefined && obuk.timing', 30, 'the menu')
            loads.append(timing['ready'] + timing['firstMenuFrame'] - timing['gesture'])
        row('web_load_to_first_menu_frame', f'{statistics.median(loads):.0f}', 'ms', 'on 127.0.0.1, key at once')
    finally:
        browser.close()


if __name__ == '__main__':
    main()
