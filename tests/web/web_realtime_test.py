#!/usr/bin/python3
"""The show in real time in headless Chromium, as visitors start it, with Chromium's own
rule for sound (a context starts only in a trusted gesture's handler) and trusted input
sent through the DevTools protocol: a keyboard user on a desktop, a key pressed while
the page loads, a mouse alone, and a phone's taps."""
import os
import re
import time
import unittest

import webtest

browser = None

# A small grey copy of the canvas, enough to tell two pictures apart.
SNAPSHOT = '''
  const source = document.getElementById('picture');
  const small = document.createElement('canvas');
  small.width = 160; small.height = 120;
  small.getContext('2d').drawImage(source, 0, 0, 160, 120);
  const data = small.getContext('2d').getImageData(0, 0, 160, 120).data;
  let text = '', lit = 0;
  for (let i = 0; i < data.length; i += 4) {
    const v = (data[i] + data[i + 1] + data[i + 2]) / 3 | 0;
    if (v > 8) ++lit;
    text += String.fromCharCode(v);
  }
  return {pixels: text, lit: lit};
'''

# The lit pixels of the canvas in a box given in fractions of the picture.
LIT_IN_BOX = '''
  const [x0, y0, x1, y1] = arguments;
  const c = document.getElementById('picture');
  const left = Math.round(x0 * c.width), top = Math.round(y0 * c.height);
  const w = Math.max(1, Math.round(x1 * c.width) - left), h = Math.max(1, Math.round(y1 * c.height) - top);
  const data = c.getContext('2d').getImageData(left, top, w, h).data;
  let lit = 0;
  for (let i = 0; i < data.length; i += 4) if (data[i + 1] > 100) ++lit;  // text in cyan, not the blue ground
  return lit;
'''

# The menu on its 80 x 50 text screen: entry i in row 16 + i, its mark "->" in columns
# 22 and 23 of that row, inside a box of columns 20 to 60.
MENU_ROW, MARK_COLUMN, TEXT_COLUMNS, TEXT_ROWS = 16, 22, 80, 50
# The quit prompt in the 320 x 200 frame: its box, and where "Y" and "N" are drawn.
PROMPT_BOX = (85, 89, 235, 111)
YES_LETTER = (178, 100)
NO_LETTER = (203, 100)

BLOCKED_LINE = 'sound is blocked by the browser: tap or press a key to turn it on'
START_LINE = 'press a key or click to start'


def setUpModule():
    global browser
    browser = webtest.Browser(autoplay=False)


def tearDownModule():
    browser.close()


def text_of(element_id):
    return browser.js(f'return document.getElementById("{element_id}").textContent')


def visible(element_id):
    return browser.js(f'const e = document.getElementById("{element_id}"); return !e.hidden && e.offsetParent !== null')


class Visitor(unittest.TestCase):
    def setUp(self):
        browser.emulate_desktop()

    def snapshot(self):
        return browser.js(SNAPSHOT)

    def changes_within(self, seconds, what):
        first = self.snapshot()
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            time.sleep(0.05)
            if self.snapshot()['pixels'] != first['pixels']:
                return
        self.fail(f'{what}: the picture did not change in {seconds} s')

    def open_loaded(self):
        browser.open()
        browser.wait_for('return obuk.timing.ready !== undefined', 60, 'the page to load')

    def wait_for_menu(self):
        browser.wait_for('return !document.getElementById("start").hidden', 30, 'the menu')

    def marked_entry(self):
        """The entry whose row shows the menu's mark, read from the picture."""
        # One script for all rows, so that they come from one picture.
        lit = browser.js(LIT_IN_BOX.replace('return lit;', 'return lit;};').replace(
            'const [x0, y0, x1, y1] = arguments;', 'const box = (x0, y0, x1, y1) => {') +
            'const rows = []; for (let e = 0; e < 21; ++e) rows.push(box(arguments[0], (arguments[1] + e) / arguments[2],'
            ' arguments[3], (arguments[1] + e + 1) / arguments[2])); return rows;',
            MARK_COLUMN / TEXT_COLUMNS, MENU_ROW, TEXT_ROWS, (MARK_COLUMN + 2) / TEXT_COLUMNS)
        best = max(range(21), key=lambda e: lit[e])
        self.assertGreater(lit[best], 0, 'no mark in the menu')
        self.assertEqual(sorted(lit)[-2], 0, f'more than one row is marked: {lit}')
        return best

    def wait_for_mark(self, entry):
        end = time.monotonic() + 5
        while self.marked_entry() != entry:
            if time.monotonic() > end:
                self.fail(f'the mark is at entry {self.marked_entry()}, not {entry}')
            time.sleep(0.1)

    def entry_point(self, entry):
        return browser.picture_point(40.5 / TEXT_COLUMNS, (MENU_ROW + entry + 0.5) / TEXT_ROWS)

    def frame_point(self, x, y):
        return browser.picture_point(x / 320, y / 200)

    def wait_for_show(self):
        browser.wait_for('return obuk.events.some(e => e.kind === "start")', 60, 'the show')
        browser.wait_for('return obuk.timing.firstShowFrame !== undefined', 30, 'the show\'s first picture')

    def prompt_is_drawn(self):
        left, top, right, bottom = PROMPT_BOX
        return browser.js(LIT_IN_BOX, (YES_LETTER[0] - 4) / 320, (top + 5) / 200, (NO_LETTER[0] + 6) / 320,
                          (bottom - 5) / 200) > 0 and visible('yes')

    def wait_for_prompt(self, open_):
        browser.wait_for(f'return !document.getElementById("yes").hidden === {str(open_).lower()}', 10,
                         'the quit prompt to ' + ('open' if open_ else 'close'))

    def wait_for_quit(self):
        browser.wait_for('return obuk.status !== null', 20, 'the show to end')
        self.assertEqual(browser.js('return obuk.status'), 0)
        self.assertTrue(browser.js('return obuk.console').endswith('EJECT EJECT EJECT\n'), browser.js('return obuk.console'))
        self.assertTrue(visible('end'))

    def test_a_keyboard_user_starts_the_show(self):
        self.open_loaded()
        self.assertEqual(text_of('status'), START_LINE)
        self.assertEqual(browser.js('return obuk.console'), '', 'the program started before the gesture')

        browser.key('x')
        browser.wait_for('return obuk.timing.firstMenuFrame !== undefined', 30, 'the menu')
        self.assertTrue(browser.js('return obuk.console').startswith('\u25a0 Checking obuk.dat [X]\n'))
        self.assertEqual(text_of('status'), '', 'the start line stays')
        self.changes_within(2, 'the menu opening')

        browser.key('Enter')
        started = time.monotonic()
        browser.wait_for('return obuk.events.some(e => e.kind === "start" && e.name === "RunRippleTitle")', 60,
                         'the title part')
        time.sleep(max(0, 10 - (time.monotonic() - started)))
        parts = browser.js('return obuk.events.filter(e => e.kind === "start").map(e => e.name)')
        self.assertEqual(parts[-1], 'RunRippleTitle', parts)
        self.assertGreater(self.snapshot()['lit'], 1000, 'the title picture is dark')
        self.changes_within(1, 'the title')

        self.assertEqual(browser.js('return obuk.audio && obuk.audio.state'), 'running')
        self.assertFalse(visible('status'))
        # The music is mixed at the context's rate, ahead of the clock, and played: the
        # time since the music started is not silent.
        sound = browser.js('return obuk.sound')
        rate = browser.js('return obuk.audio.sampleRate')
        playing = browser.js('return (performance.now() - obuk.events.find(e => e.kind === "music").at) / 1000')
        self.assertGreater(playing, 3)
        self.assertGreater(sound['mixed'], playing * rate)
        self.assertGreater(sound['audible'], (playing - 1) * rate / 2, sound)
        self.assertGreater(sound['peak'], 0.05, sound)
        self.assertIsNone(browser.js('return obuk.status'))
        # While the show runs, Tab is one of its keys and the focus stays where it was.
        browser.key('Tab')
        self.assertEqual(browser.js('return document.activeElement.tagName'), 'BODY')
        self.assertEqual(browser.errors(), [])

    def test_a_key_pressed_while_the_page_loads_starts_it(self):
        # About two seconds of loading, past the offline copy.
        browser.cdp('Network.enable')
        browser.cdp('Network.setBypassServiceWorker', {'bypass': True})
        browser.cdp('Network.emulateNetworkConditions',
                    {'offline': False, 'latency': 20, 'downloadThroughput': 2_000_000, 'uploadThroughput': 2_000_000})
        try:
            browser.open()
            browser.wait_for('return /^loading /.test(document.getElementById("loaded").textContent)', 10,
                             'the loading bar')
            browser.key('x')
            browser.key('Enter')  # waits for the menu, as a key on the keyboard does
            self.assertIsNone(browser.js('return obuk.timing.ready === undefined ? null : obuk.timing.ready'),
                              'the page loaded before the key: nothing tested')
            self.assertTrue(visible('loading'))
            self.assertRegex(text_of('loaded'), r'^loading \d+\.\d MB( of \d+\.\d MB)?$')
            self.assertEqual(text_of('status'), 'starting as soon as the page has loaded')
            browser.wait_for('return obuk.timing.firstMenuFrame !== undefined', 60, 'the menu')
        finally:
            browser.cdp('Network.emulateNetworkConditions',
                        {'offline': False, 'latency': 0, 'downloadThroughput': -1, 'uploadThroughput': -1})
            browser.cdp('Network.setBypassServiceWorker', {'bypass': False})
        timing = browser.js('return obuk.timing')
        self.assertLess(timing['gesture'], timing['ready'])
        self.assertLess(timing['firstMenuFrame'] - timing['ready'], 2000, timing)
        self.assertFalse(visible('loading'))
        self.assertRegex(text_of('loaded'), r'^loading (\d+\.\d) MB of \1 MB$')
        self.assertEqual(browser.js('return obuk.audio.state'), 'running')
        # The Enter pressed while loading chose the menu's first choice.
        browser.wait_for('return obuk.events.some(e => e.kind === "start" && e.name === "RunRippleTitle")', 60,
                         'the show started by the Enter pressed while loading')
        self.assertEqual(browser.errors(), [])

    def test_the_mouse_alone_plays_and_quits(self):
        self.open_loaded()
        self.assertEqual(browser.js('return getComputedStyle(document.getElementById("picture")).cursor'), 'auto')
        browser.click(*browser.picture_point(0.5, 0.5))
        self.wait_for_menu()
        self.assertEqual(browser.js('return obuk.audio.state'), 'running')
        self.wait_for_mark(6)
        browser.click(*self.entry_point(9))
        self.wait_for_mark(9)
        browser.wheel(*self.entry_point(9), -100)  # two entries up
        self.wait_for_mark(7)
        browser.wheel(*self.entry_point(9), 50)
        self.wait_for_mark(8)
        browser.click(*self.entry_point(8))
        self.wait_for_show()
        self.assertFalse(visible('start'))

        # A click opens the quit prompt, a click on its N closes it; a click, then Y quits.
        browser.click(*browser.picture_point(0.2, 0.2))
        self.wait_for_prompt(True)
        time.sleep(0.2)
        self.assertTrue(self.prompt_is_drawn(), 'the prompt is not in the picture')
        browser.click(*self.frame_point(*NO_LETTER))
        self.wait_for_prompt(False)
        self.assertIsNone(browser.js('return obuk.status'))
        browser.click(*browser.picture_point(0.8, 0.8))
        self.wait_for_prompt(True)
        browser.click(*self.frame_point(*YES_LETTER))
        self.wait_for_quit()
        self.assertEqual(browser.js('return getComputedStyle(document.getElementById("picture")).cursor'), 'auto')

        # The end page: Enter plays again; Tab reaches its button.
        browser.key('Enter')
        browser.wait_for('return obuk.status === null && !document.getElementById("start").hidden', 30,
                         'the menu again after Enter')
        browser.key('Escape')  # the menu's own key for the first choice
        self.wait_for_show()
        browser.key('Escape')
        self.wait_for_prompt(True)
        browser.key('y')
        self.wait_for_quit()
        browser.key('Tab')
        self.assertEqual(browser.js('return document.activeElement.id'), 'again')
        browser.key(' ')
        browser.wait_for('return obuk.status === null && !document.getElementById("start").hidden', 30,
                         'the menu again after Tab and Space')
        self.assertEqual(browser.errors(), [])

    def test_the_pointer_hides_while_the_show_runs(self):
        self.open_loaded()
        browser.move(100, 100)
        browser.key('x')
        self.wait_for_menu()
        cursor = 'return getComputedStyle(document.getElementById("picture")).cursor'
        time.sleep(2.5)
        self.assertEqual(browser.js(cursor), 'auto', 'the pointer hides in the menu')
        browser.key('Enter')
        self.wait_for_show()
        browser.wait_for(cursor + ' === "none"', 5, 'the pointer to hide')
        browser.move(120, 110)
        self.assertEqual(browser.js(cursor), 'auto')

    def test_a_phone_user_taps_through(self):
        # Held upright first: the strip fits, its lines wrap rather than cut.
        browser.emulate_phone(412, 915)
        self.open_loaded()
        strip = browser.js('''const s = document.getElementById("strip"), t = document.getElementById("status");
          const b = document.getElementById("buttons").getBoundingClientRect();
          return {width: innerWidth, scroll: s.scrollWidth, right: b.right, statusScroll: t.scrollWidth,
                  statusWidth: t.clientWidth, statusLines: t.getBoundingClientRect().height}''')
        self.assertLessEqual(strip['scroll'], strip['width'], strip)
        self.assertLessEqual(strip['right'], strip['width'], strip)
        self.assertLessEqual(strip['statusScroll'], strip['statusWidth'], strip)

        browser.emulate_phone()
        self.open_loaded()
        browser.tap(*browser.picture_point(0.5, 0.5))
        self.wait_for_menu()
        self.assertEqual(browser.js('return obuk.audio.state'), 'running')
        self.wait_for_mark(6)
        browser.tap(*self.entry_point(5))
        self.wait_for_mark(5)
        browser.tap(*self.entry_point(5))
        self.wait_for_show()
        browser.tap(*browser.picture_point(0.5, 0.3))
        self.wait_for_prompt(True)
        left, top, width, height = browser.element_box('yes')
        browser.tap(left + width / 2, top + height / 2)
        self.wait_for_quit()
        left, top, width, height = browser.element_box('again')
        browser.tap(left + width / 2, top + height / 2)
        browser.wait_for('return obuk.status === null && !document.getElementById("start").hidden', 30,
                         'the menu again after a tap on Play again')
        # The Start control starts the choice; the on-screen N closes the prompt.
        left, top, width, height = browser.element_box('start')
        browser.tap(left + width / 2, top + height / 2)
        self.wait_for_show()
        browser.tap(*browser.picture_point(0.5, 0.3))
        self.wait_for_prompt(True)
        left, top, width, height = browser.element_box('no')
        browser.tap(left + width / 2, top + height / 2)
        self.wait_for_prompt(False)
        self.assertIsNone(browser.js('return obuk.status'))
        # A double-tap toggles fullscreen and does not open the prompt.
        x, y = browser.picture_point(0.5, 0.5)
        browser.tap(x, y)
        browser.tap(x, y)
        browser.wait_for('return document.fullscreenElement !== null', 5, 'fullscreen on a double-tap')
        time.sleep(0.6)
        self.assertFalse(visible('yes'), 'the double-tap opened the quit prompt')
        browser.js('document.exitFullscreen()')
        self.assertEqual(browser.errors(), [])

    def test_a_change_of_pixel_density_redraws_sharp(self):
        browser.cdp('Emulation.setDeviceMetricsOverride', {'width': 1024, 'height': 700, 'deviceScaleFactor': 1,
                                                            'mobile': False})
        self.open_loaded()
        size = 'const c = document.getElementById("picture"); return [c.width, c.height, c.clientWidth, c.clientHeight]'
        width, height, css_width, css_height = browser.js(size)
        self.assertEqual((width, height), (css_width, css_height))
        # A window moved to a denser screen: the same size in CSS pixels, twice the pixels.
        browser.cdp('Emulation.setDeviceMetricsOverride', {'width': 1024, 'height': 700, 'deviceScaleFactor': 2,
                                                            'mobile': False})
        browser.wait_for('const c = document.getElementById("picture"); return c.width === 2 * c.clientWidth', 5,
                         'the canvas at the new density')
        width, height, css_width, css_height = browser.js(size)
        self.assertEqual((width, height), (2 * css_width, 2 * css_height))

    def test_the_buttons_save_a_screenshot_and_go_fullscreen(self):
        from selenium.webdriver.common.action_chains import ActionChains
        self.open_loaded()
        browser.key(' ')
        browser.wait_for('return obuk.timing.firstMenuFrame !== undefined', 30, 'the menu')
        with webtest.temporary_folder() as folder:
            browser.cdp('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': folder})
            browser.driver.find_element('id', 'screenshot').click()
            end = time.monotonic() + 20
            names = []
            while time.monotonic() < end and not names:
                time.sleep(0.1)
                names = [n for n in os.listdir(folder) if n.endswith('.png')]
            self.assertEqual(len(names), 1, os.listdir(folder))
            self.assertRegex(names[0], r'^obuk-\d{8}-\d{6}\.png$')
            with open(os.path.join(folder, names[0]), 'rb') as f:
                width, height, pixels = webtest.png_pixels(f.read())
        self.assertEqual((width, height), (1600, 1200))
        self.assertGreater(len(set(pixels[i:i + 3] for i in range(0, len(pixels), 3 * 997))), 4, 'a blank screenshot')

        browser.driver.find_element('id', 'fullscreen').click()
        browser.wait_for('return document.fullscreenElement && document.fullscreenElement.id === "screen"', 5,
                         'fullscreen from the button')
        ActionChains(browser.driver).double_click(browser.driver.find_element('id', 'picture')).perform()
        browser.wait_for('return document.fullscreenElement === null', 5, 'the end of fullscreen on a double-click')
        self.assertEqual(browser.errors(), [])


if __name__ == '__main__':
    webtest.main()
