#!/usr/bin/python3
"""The test mode's parameters in obuk-capture's own syntax: each case runs the page and
the native capture with the same options and expects the same status, console, trace and
pictures, and what the case itself is about."""
import os
import unittest

import webtest

browser = None

# The entry of GREY8 in the menu is five below the first selection (RGB565).
GREY_BY_MENU_KEYS = ','.join(['0:Down'] * 5 + ['0:Enter'])


def is_grey(pixels):
    return all(pixels[i] == pixels[i + 1] == pixels[i + 2] for i in range(0, len(pixels), 3))


CASES = [
    # name, page parameters (each also a capture option), console's last line, status, check of the pictures
    ('quit prompt answered y', [('keys', '20:Escape,21:y')], 'EJECT EJECT EJECT', 0, None),
    ('quit prompt answered n, then a time bound', [('keys', '20:Escape,20.5:n'), ('max-seconds', '24')],
     '\u25a0 Checking obuk.dat [X]', 3, None),
    ('GREY8 chosen in the menu', [('menu-keys', GREY_BY_MENU_KEYS), ('at', '10,30,60'), ('max-seconds', '61')],
     '\u25a0 Checking obuk.dat [X]', 3, is_grey),
    ('a fake true-colour mode by name', [('mode', 'FAKEMODE2B'), ('at', '25'), ('max-seconds', '26')],
     '\u25a0 Checking obuk.dat [X]', 3, None),
    ('a key name the capture does not know', [('keys', '5:Nope')], None, 2, None),
]


def setUpModule():
    global browser
    browser = webtest.Browser()


def tearDownModule():
    browser.close()


class CaptureOptions(unittest.TestCase):
    def test_cases(self):
        for name, params, last_line, status, picture_check in CASES:
            with self.subTest(case=name), webtest.temporary_folder() as folder:
                native_args = ['--trace']
                for key, value in params:
                    if key == 'at':
                        native_args += ['--png', folder]
                    native_args += ['--' + key, value]
                native = webtest.NativeRun(native_args)
                web = webtest.VirtualRun(browser, params)
                self.assertEqual(native.status, status, native.log)
                self.assertEqual(web.status, status, web.log)
                self.assertEqual(web.console, native.console)
                if last_line is not None:
                    self.assertEqual(web.console.splitlines()[-1], last_line)
                self.assertEqual(web.trace, native.trace)
                # A refused option: the capture's own message, word for word.
                if status == 2:
                    self.assertTrue(native.log)
                    self.assertEqual(web.log, native.log)
                    # and where a visitor sees it: the strip and the browser's console
                    self.assertIn(native.log[0], browser.js('return document.getElementById("console").textContent'))
                    self.assertIn(native.log[0], ' '.join(e['message'] for e in browser.driver.get_log('browser')))
                names = sorted(os.listdir(folder))
                self.assertEqual(len(names), len(dict(params).get('at', '').split(',')) if 'at' in dict(params) else 0)
                self.assertEqual(sorted(web.frames), names)
                for frame in names:
                    with open(os.path.join(folder, frame), 'rb') as f:
                        nw, nh, native_pixels = webtest.png_pixels(f.read())
                    ww, wh, web_pixels = webtest.png_pixels(webtest.data_url_bytes(web.frames[frame]))
                    self.assertEqual((ww, wh), (nw, nh), frame)
                    self.assertEqual(webtest.pixel_differences(web_pixels, native_pixels), 0, frame)
                    if picture_check:
                        self.assertTrue(picture_check(web_pixels), f'{name}: {frame}')


if __name__ == '__main__':
    webtest.main()
