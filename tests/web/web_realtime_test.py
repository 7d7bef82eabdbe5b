#!/usr/bin/python3
"""The show in real time in headless Chromium, as a user starts it: the page waits for a
key, the output-mode menu appears and animates, Enter starts the show, and ten seconds
later the title part runs and its picture changes from frame to frame, with the audio
context running and no error in the browser's console."""
import os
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


def setUpModule():
    global browser
    browser = webtest.Browser()


def tearDownModule():
    browser.close()


class RealTime(unittest.TestCase):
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

    def press(self, key):
        from selenium.webdriver.common.action_chains import ActionChains
        ActionChains(browser.driver).send_keys(key).perform()

    def test_a_user_starts_the_show(self):
        from selenium.webdriver.common.keys import Keys
        browser.open()
        browser.wait_for('return obuk.timing.ready !== undefined', 60, 'the page to load')
        self.assertIn('press a key or click to start', browser.js('return document.getElementById("console").textContent'))
        self.assertEqual(browser.js('return obuk.console'), '', 'the program started before the gesture')

        self.press('x')
        browser.wait_for('return obuk.timing.firstMenuFrame !== undefined', 30, 'the menu')
        self.assertTrue(browser.js('return obuk.console').startswith('\u25a0 Checking obuk.dat [X]\n'))
        self.changes_within(2, 'the menu opening')

        self.press(Keys.ENTER)
        started = time.monotonic()
        browser.wait_for('return obuk.events.some(e => e.kind === "start" && e.name === "RunRippleTitle")', 60,
                         'the title part')
        time.sleep(max(0, 10 - (time.monotonic() - started)))
        parts = browser.js('return obuk.events.filter(e => e.kind === "start").map(e => e.name)')
        self.assertEqual(parts[-1], 'RunRippleTitle', parts)
        self.assertGreater(self.snapshot()['lit'], 1000, 'the title picture is dark')
        self.changes_within(1, 'the title')

        self.assertEqual(browser.js('return obuk.audio && obuk.audio.state'), 'running')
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
        self.assertEqual(browser.errors(), [])

    def test_the_buttons_save_a_screenshot_and_go_fullscreen(self):
        from selenium.webdriver.common.action_chains import ActionChains
        browser.open()
        browser.wait_for('return obuk.timing.ready !== undefined', 60, 'the page to load')
        self.press(' ')
        browser.wait_for('return obuk.timing.firstMenuFrame !== undefined', 30, 'the menu')
        with webtest.temporary_folder() as folder:
            browser.driver.execute_cdp_cmd('Browser.setDownloadBehavior', {'behavior': 'allow', 'downloadPath': folder})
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
