#!/usr/bin/python3
"""The whole show in the page's test mode (index.html?virtual) in headless Chromium,
against the native obuk-capture on the same data: the same end, the same trace line for
line, the same pictures pixel for pixel at times across every part, the same sound sample
for sample."""
import os
import unittest

import webtest

browser = None


def setUpModule():
    global browser
    browser = webtest.Browser()


def tearDownModule():
    browser.close()


class WholeShow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = webtest.temporary_folder()
        folder = cls.folder.name
        # The native trace says when each part runs; the pictures are taken a third and
        # two thirds into each, and once in the menu before the first part.
        cls.native_trace = webtest.NativeRun(['--trace'])
        spans = webtest.part_spans(cls.native_trace.trace)
        times = [round(spans[0][1] / 2, 3)]
        for _, start, end in spans:
            times += [round(start + (end - start) / 3, 3), round(start + 2 * (end - start) / 3, 3)]
        cls.times = sorted(set(times))
        at = ','.join(f'{t:.3f}' for t in cls.times)
        cls.native_png = os.path.join(folder, 'png')
        cls.native_wav = os.path.join(folder, 'show.wav')
        cls.native = webtest.NativeRun(['--trace', '--png', cls.native_png, '--at', at, '--wav', cls.native_wav])
        cls.web = webtest.VirtualRun(browser, [('at', at)])

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def test_ends_normally_with_the_closing_line(self):
        self.assertEqual(self.native.status, 0)
        self.assertIsNone(self.web.error)
        self.assertEqual(self.web.status, 0)
        self.assertTrue(self.web.console.endswith('Well that\u00b4s all folks\n'), self.web.console)
        self.assertEqual(self.web.console, self.native.console)

    def test_trace_is_the_native_one_line_for_line(self):
        self.assertGreater(len(self.native.trace), 20)
        self.assertEqual(self.native.trace, self.native_trace.trace)
        self.assertEqual(self.web.trace, self.native.trace)

    def test_pictures_are_the_native_ones_pixel_for_pixel(self):
        names = sorted(os.listdir(self.native_png))
        self.assertEqual(len(names), len(self.times))
        self.assertEqual(sorted(self.web.frames), names)
        for name in names:
            with self.subTest(frame=name):
                with open(os.path.join(self.native_png, name), 'rb') as f:
                    native = f.read()
                web = webtest.data_url_bytes(self.web.frames[name])
                if web == native:
                    continue
                nw, nh, np = webtest.png_pixels(native)
                ww, wh, wp = webtest.png_pixels(web)
                self.assertEqual((ww, wh), (nw, nh))
                self.assertEqual(webtest.pixel_differences(wp, np), 0, f'{name}: pixels differ')

    def test_sound_is_the_native_one_sample_for_sample(self):
        with open(self.native_wav, 'rb') as f:
            native = f.read()
        web = self.web.wav()
        self.assertIsNotNone(web)
        self.assertEqual(web[:44], native[:44], 'WAV headers differ')
        if web != native:
            import array
            a, b = array.array('h', web[44:]), array.array('h', native[44:])
            differing = sum(1 for x, y in zip(a, b) if x != y)
            largest = max((abs(x - y) for x, y in zip(a, b)), default=0)
            self.fail(f'{differing} of {len(b)} samples differ, by up to {largest}')


class MissingModule(unittest.TestCase):
    def test_the_test_mode_ends_with_a_status_and_its_reason_on_the_strip(self):
        import shutil
        import threading
        with webtest.temporary_folder() as folder:
            site = os.path.join(folder, 'site')
            shutil.copytree(webtest.settings.site, site)
            os.remove(os.path.join(site, 'obuk-capture.wasm'))
            server = webtest._serve_module().make_server(site, 0, quiet=True)
            threading.Thread(target=server.serve_forever, daemon=True).start()
            try:
                browser.driver.get(f'http://127.0.0.1:{server.server_address[1]}/index.html?virtual')
                status = browser.wait_for('return obuk.status !== null && [obuk.status]', 60, 'the test mode to end')
            finally:
                server.shutdown()
                server.server_close()
        self.assertEqual(status, [-1])
        self.assertTrue(browser.js('return obuk.error'))
        self.assertIn('obuk: ', browser.js('return document.getElementById("console").textContent'))
        self.assertEqual(browser.js('return obuk.trace'), [])


if __name__ == '__main__':
    webtest.main()
