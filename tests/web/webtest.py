"""What the browser tests share: the site served on 127.0.0.1, headless Chromium driven
by Selenium, the page's test mode, the native obuk-capture to compare with, and PNG
pixels.

Every test program takes --site (the web build's site folder), --capture (the native
obuk-capture) and --data (its data folder). When Chromium cannot start, the program
prints one line saying so and exits with SKIPPED, which CTest reports as skipped.
"""
import argparse
import os
import re
import runpy
import struct
import subprocess
import sys
import tempfile
import threading
import time
import types
import unittest
import zlib

SKIPPED = 77
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# A line of the capture's trace: virtual seconds and what happened.
TRACE_LINE = re.compile(r'^-?\d+\.\d{3} (start|end|music|sync) ')

settings = argparse.Namespace(site=None, capture=None, data=None)


def parse_arguments():
    """Reads the common options and leaves the rest for unittest."""
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument('--site', required=True)
    parser.add_argument('--capture', required=True)
    parser.add_argument('--data', required=True)
    known, rest = parser.parse_known_args()
    settings.site = os.path.abspath(known.site)
    settings.capture = os.path.abspath(known.capture)
    settings.data = os.path.abspath(known.data)
    return [sys.argv[0]] + rest


# ---- the site and the browser ---------------------------------------------------------

def _serve_module():
    # The server script's functions, read from its file: its name is not one Python imports.
    return types.SimpleNamespace(**runpy.run_path(os.path.join(SOURCE_DIR, 'scripts', 'serve-web.py')))


class Page:
    """What the tests do with a page in any browser, given its js()."""

    def wait_for(self, script, timeout, what):
        """Polls a script until it gives a true value; fails after `timeout` seconds."""
        end = time.monotonic() + timeout
        while True:
            value = self.js(script)
            if value:
                return value
            if time.monotonic() > end:
                raise AssertionError(f'timed out after {timeout} s waiting for {what}')
            time.sleep(0.1)


class Browser(Page):
    """The site on a free port of 127.0.0.1 and one headless Chromium for the whole program.

    With autoplay=False, Chromium keeps its own rule for sound: an audio context starts
    only in the handler of a trusted gesture, as for any visitor."""

    def __init__(self, autoplay=True):
        self.server = None
        self.port = 0
        self.serve()
        self.base = f'http://127.0.0.1:{self.port}/'
        self.driver = start_chromium(autoplay)

    def serve(self):
        """Serves the site (again, on the same port)."""
        self.server = _serve_module().make_server(settings.site, self.port, quiet=True)
        self.port = self.server.server_address[1]
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop_serving(self):
        if self.server:
            self.server.shutdown()
            self.server.server_close()
            self.server = None

    def close(self):
        self.driver.quit()
        self.stop_serving()

    def cdp(self, command, params=None):
        return self.driver.execute_cdp_cmd(command, params or {})

    # Trusted input, as the browser gets it from a person: through the DevTools protocol.

    def click(self, x, y, count=1):
        """A left click at viewport position (x, y); count=2 for the second of a double-click."""
        for kind in ('mousePressed', 'mouseReleased'):
            self.cdp('Input.dispatchMouseEvent',
                     {'type': kind, 'x': x, 'y': y, 'button': 'left', 'buttons': 1 if kind == 'mousePressed' else 0,
                      'clickCount': count})

    def move(self, x, y):
        self.cdp('Input.dispatchMouseEvent', {'type': 'mouseMoved', 'x': x, 'y': y})

    def wheel(self, x, y, delta_y):
        self.cdp('Input.dispatchMouseEvent', {'type': 'mouseWheel', 'x': x, 'y': y, 'deltaX': 0, 'deltaY': delta_y})

    def tap(self, x, y):
        """A finger's tap at viewport position (x, y)."""
        self.cdp('Input.dispatchTouchEvent', {'type': 'touchStart', 'touchPoints': [{'x': x, 'y': y}]})
        self.cdp('Input.dispatchTouchEvent', {'type': 'touchEnd', 'touchPoints': []})

    def key(self, key):
        """A key pressed and released: a character, or one of the names in KEYS."""
        code, vk, text = KEYS.get(key, (None, None, key))
        if code is None:
            code, vk = 'Key' + key.upper(), ord(key.upper())
        down = {'type': 'keyDown' if text else 'rawKeyDown', 'key': key, 'code': code,
                'windowsVirtualKeyCode': vk, 'nativeVirtualKeyCode': vk}
        if text:
            down['text'] = text
        self.cdp('Input.dispatchKeyEvent', down)
        self.cdp('Input.dispatchKeyEvent', {'type': 'keyUp', 'key': key, 'code': code, 'windowsVirtualKeyCode': vk,
                                            'nativeVirtualKeyCode': vk})

    def emulate_phone(self, width=915, height=412, scale=2.625):
        """A phone (held sideways by default): its viewport, its pixel density and touch."""
        self.cdp('Emulation.setDeviceMetricsOverride',
                 {'width': width, 'height': height, 'deviceScaleFactor': scale, 'mobile': True})
        self.cdp('Emulation.setTouchEmulationEnabled', {'enabled': True, 'maxTouchPoints': 5})

    def emulate_desktop(self):
        self.cdp('Emulation.clearDeviceMetricsOverride')
        self.cdp('Emulation.setTouchEmulationEnabled', {'enabled': False})

    def element_box(self, element_id):
        """(left, top, width, height) of an element in viewport pixels."""
        return self.js(f'const r = document.getElementById("{element_id}").getBoundingClientRect();'
                       ' return [r.left, r.top, r.width, r.height]')

    def picture_point(self, fx, fy):
        """The viewport position of a point of the picture, in fractions of its size."""
        left, top, width, height = self.element_box('picture')
        return left + fx * width, top + fy * height

    def open(self, query=''):
        self.driver.get(self.base + 'index.html' + (('?' + query) if query else ''))

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def errors(self):
        """The browser console's error entries since the last call."""
        return [entry for entry in self.driver.get_log('browser') if entry['level'] == 'SEVERE']


# Keys by name: (code, Windows virtual key code, text).
KEYS = {
    'Enter': ('Enter', 13, '\r'), 'Escape': ('Escape', 27, ''), 'Tab': ('Tab', 9, ''), ' ': ('Space', 32, ' '),
    'ArrowUp': ('ArrowUp', 38, ''), 'ArrowDown': ('ArrowDown', 40, ''),
}


def start_chromium(autoplay=True):
    """Headless Chromium through chromedriver; skips the whole program when it cannot start."""
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.options import Options
        from selenium.webdriver.chrome.service import Service
    except ImportError as e:
        skip(f'Selenium is not importable by {sys.executable} ({e})')
    options = Options()
    arguments = ['--headless=new', '--no-sandbox', '--window-size=1024,768', '--disable-dev-shm-usage', '--mute-audio']
    if autoplay:
        arguments.append('--autoplay-policy=no-user-gesture-required')
    for argument in arguments:
        options.add_argument(argument)
    options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
    try:
        return webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
    except Exception as e:  # any failure to start: no driver, no browser, no display
        skip('Chromium cannot start: ' + (str(e).strip().splitlines() or [type(e).__name__])[0])


def skip(reason):
    print(f'skipped: {reason}', flush=True)
    sys.exit(SKIPPED)


def encode_query(params):
    """The test mode's query: names and values as the page reads them (percent-encoded,
    '+' and ',' kept readable where they are safe)."""
    from urllib.parse import quote
    return '&'.join(['virtual'] + [name + '=' + quote(str(value), safe=':,.') for name, value in params])


class VirtualRun:
    """One run of the page's test mode, once it has ended."""

    def __init__(self, browser, params, timeout=240):
        browser.open(encode_query(params))
        browser.wait_for('return window.obuk && window.obuk.status !== null', timeout, 'the test mode to end')
        result = browser.js('return {status: obuk.status, console: obuk.console, trace: obuk.trace, log: obuk.log,'
                            ' frames: obuk.frames, error: obuk.error, timing: obuk.timing}')
        self.browser = browser
        self.status = result['status']
        self.console = result['console']
        self.trace = result['trace']
        self.log = result['log']
        self.frames = result['frames']
        self.error = result['error']
        self.seconds = (result['timing']['end'] - result['timing']['start']) / 1000

    def wav(self):
        import base64
        text = self.browser.js('return obuk.wav')
        return base64.b64decode(text) if text else None


# ---- the native capture ---------------------------------------------------------------

class NativeRun:
    """obuk-capture on the data folder, with the options the page's parameters stand for."""

    def __init__(self, args):
        result = subprocess.run([settings.capture] + args, cwd=settings.data, capture_output=True, timeout=600)
        self.status = result.returncode
        self.console = result.stdout.decode('utf-8')
        lines = result.stderr.decode('utf-8').splitlines()
        self.trace = [line for line in lines if TRACE_LINE.match(line)]
        self.log = [line for line in lines if not TRACE_LINE.match(line)]


def part_spans(trace):
    """(name, start, end) of each part and hold, from a trace."""
    spans, open_parts = [], {}
    for line in trace:
        seconds, kind, rest = line.split(' ', 2)
        if kind == 'start':
            open_parts[rest] = float(seconds)
        elif kind == 'end' and rest in open_parts:
            spans.append((rest, open_parts.pop(rest), float(seconds)))
    return spans


# ---- pictures -------------------------------------------------------------------------

def png_pixels(data):
    """(width, height, RGB bytes) of an 8-bit RGB or RGBA PNG without interlacing."""
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise ValueError('not a PNG file')
    at, idat, header = 8, [], None
    while at < len(data):
        length, kind = struct.unpack('>I4s', data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b'IHDR':
            header = struct.unpack('>IIBBBBB', body)
        elif kind == b'IDAT':
            idat.append(body)
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f'PNG of depth {depth}, colour type {colour}, interlace {interlace} is not read here')
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(b''.join(idat))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        line = raw[y * (stride + 1):(y + 1) * (stride + 1)]
        kind, row = line[0], bytearray(line[1:])
        for x in range(stride):
            a = row[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 1:
                row[x] = (row[x] + a) & 0xFF
            elif kind == 2:
                row[x] = (row[x] + b) & 0xFF
            elif kind == 3:
                row[x] = (row[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[x] = (row[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(bytes(row))
        previous = row
    pixels = b''.join(rows)
    if channels == 4:
        pixels = b''.join(pixels[i:i + 3] for i in range(0, len(pixels), 4))
    return width, height, pixels


def data_url_bytes(url):
    import base64
    prefix = 'data:image/png;base64,'
    if not url.startswith(prefix):
        raise ValueError('not a PNG data URL: ' + url[:40])
    return base64.b64decode(url[len(prefix):])


def pixel_differences(a, b):
    """How many pixels of two RGB byte strings differ."""
    return sum(1 for i in range(0, len(a), 3) if a[i:i + 3] != b[i:i + 3])


def temporary_folder():
    return tempfile.TemporaryDirectory(prefix='obuk-web-test-')


def main():
    """Runs the unittest cases of the calling program with one browser for all of them."""
    argv = parse_arguments()
    unittest.main(argv=argv, verbosity=2)
