#!/usr/bin/python3
"""The page in a second engine, Debian's Firefox ESR (headless, through Marionette): the
test mode's whole show against the native obuk-capture (the same trace line for line, the
same pictures pixel for pixel in every part, the same sound sample for sample), and the
show in real time as far as its title: the menu after a key, Enter, the title starting."""
import os
import unittest

import firefox
import webtest

browser = None
# The files the page itself fetched (those of its worker are the worker's).
RESOURCES = "return performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname.split('/').pop())"


def setUpModule():
    global browser
    browser = firefox.FirefoxBrowser()
    print(f'Firefox {browser.version}', flush=True)


def tearDownModule():
    browser.close()


class TestMode(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = webtest.temporary_folder()
        folder = cls.folder.name
        # A picture halfway through each part and hold, and one in the menu before them.
        trace = webtest.NativeRun(['--trace']).trace
        spans = webtest.part_spans(trace)
        cls.times = sorted({round(spans[0][1] / 2, 3)} | {round((start + end) / 2, 3) for _, start, end in spans})
        at = ','.join(f'{t:.3f}' for t in cls.times)
        cls.native_png = os.path.join(folder, 'png')
        cls.native_wav = os.path.join(folder, 'show.wav')
        cls.native = webtest.NativeRun(['--trace', '--png', cls.native_png, '--at', at, '--wav', cls.native_wav])
        cls.web = webtest.VirtualRun(browser, [('at', at)])
        cls.fetched = browser.js(RESOURCES)

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_ends_as_natively_with_the_same_console_and_trace(self):
        self.assertEqual(self.native.status, 0)
        self.assertIsNone(self.web.error)
        self.assertEqual(self.web.status, 0)
        self.assertEqual(self.web.console, self.native.console)
        self.assertTrue(self.web.console.endswith('Well that\u00b4s all folks\n'), self.web.console)
        self.assertGreater(len(self.native.trace), 20)
        self.assertEqual(self.web.trace, self.native.trace)

    def test_the_page_runs_the_capture_module_and_not_the_real_time_one(self):
        self.assertIn('obuk-virtual.js', self.fetched)
        self.assertIn('obuk-capture-worker.js', self.fetched)
        self.assertNotIn('obuk.wasm', self.fetched)

    def test_pictures_are_the_native_ones_pixel_for_pixel(self):
        names = sorted(os.listdir(self.native_png))
        self.assertEqual(len(names), len(self.times))
        self.assertEqual(sorted(self.web.frames), names)
        for name in names:
            with self.subTest(frame=name):
                with open(os.path.join(self.native_png, name), 'rb') as f:
                    nw, nh, native = webtest.png_pixels(f.read())
                ww, wh, web = webtest.png_pixels(webtest.data_url_bytes(self.web.frames[name]))
                self.assertEqual((ww, wh), (nw, nh))
                self.assertEqual(webtest.pixel_differences(web, native), 0, f'{name}: pixels differ')

    def test_sound_is_the_native_one_sample_for_sample(self):
        with open(self.native_wav, 'rb') as f:
            native = f.read()
        web = self.web.wav()
        self.assertIsNotNone(web)
        self.assertEqual(len(web), len(native))
        self.assertTrue(web == native, 'the WAV files differ')


class RealTime(unittest.TestCase):
    def test_a_key_shows_the_menu_and_enter_starts_the_title(self):
        browser.open()
        browser.wait_for('return obuk.timing.ready !== undefined', 60, 'the page to load')
        self.assertIsNone(browser.js('return obuk.timing.firstMenuFrame === undefined ? null : "shown"'),
                          'the menu showed before any key')
        browser.keys('Space')
        browser.wait_for('return obuk.timing.firstMenuFrame !== undefined', 30, 'the menu')
        browser.keys('Enter')
        start = browser.wait_for(
            'return obuk.events.find((e) => e.kind === "start" && e.name === "RunRippleTitle") || null', 60,
            'the title to start')
        self.assertGreater(start['at'], browser.js('return obuk.timing.firstMenuFrame'))
        self.assertIsNone(browser.js('return obuk.error'))
        self.assertTrue(browser.js('return obuk.console').startswith('\u25a0 Checking obuk.dat [X]'))
        fetched = browser.js(RESOURCES)
        self.assertIn('obuk.wasm', fetched)
        self.assertEqual([name for name in fetched if name.startswith(('obuk-capture', 'obuk-virtual'))], [])


if __name__ == '__main__':
    webtest.main()
