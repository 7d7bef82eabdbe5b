#!/usr/bin/python3
"""The page as an installable web app that plays offline: its manifest is complete
enough for the browser to offer installing it, its service worker keeps the build's
files on the first visit, and with the server gone a reload still plays the menu. A
new build replaces the copy as a whole."""
import hashlib
import json
import os
import shutil
import unittest

import webtest

browser = None
site_copy = None


def setUpModule():
    # A copy of the site, which a test turns into a new build.
    global browser, site_copy
    site_copy = webtest.temporary_folder()
    site = os.path.join(site_copy.name, 'site')
    shutil.copytree(webtest.settings.site, site)
    webtest.settings.site = site
    browser = webtest.Browser(autoplay=False)


def tearDownModule():
    browser.close()
    site_copy.cleanup()


def build_stamp():
    with open(os.path.join(webtest.settings.site, 'obuk-build.js'), encoding='utf-8') as f:
        text = f.read()
    version = text.split("version: '", 1)[1].split("'", 1)[0]
    files = [line.strip().strip("',") for line in text.split('files: [', 1)[1].split(']', 1)[0].splitlines()
             if line.strip()]
    return version, files


def on_demand_files():
    with open(os.path.join(webtest.settings.site, 'obuk-build.js'), encoding='utf-8') as f:
        text = f.read()
    block = text.split('onDemand: {', 1)[1].split('}', 1)[0]
    return {line.split(':')[0].strip().strip("'"): line.split(':')[1].strip().strip("',")
            for line in block.splitlines() if line.strip()}


def cached_files():
    """The offline copies, by name, with the files each keeps."""
    return dict(browser.driver.execute_async_script('''
      const done = arguments[arguments.length - 1];
      caches.keys().then((names) => Promise.all(names.map((name) => caches.open(name).then((cache) => cache.keys())
        .then((requests) => [name, requests.map((r) => new URL(r.url).pathname.slice(1))])))).then(done);'''))


class Offline(unittest.TestCase):
    def test_the_manifest_names_the_app_and_its_icons(self):
        with open(os.path.join(webtest.settings.site, 'obuk.webmanifest'), encoding='utf-8') as f:
            manifest = json.load(f)
        self.assertEqual((manifest['name'], manifest['display'], manifest['orientation'], manifest['theme_color'],
                          manifest['background_color']), ('OBUK', 'fullscreen', 'landscape', '#000000', '#000000'))
        for icon in manifest['icons']:
            with open(os.path.join(webtest.settings.site, icon['src']), 'rb') as f:
                width, height, _ = webtest.png_pixels(f.read())
            self.assertEqual(f'{width}x{height}', icon['sizes'], icon['src'])
        browser.open()
        browser.wait_for('return obuk.timing.ready !== undefined', 60, 'the page to load')
        browser.wait_for('return navigator.serviceWorker.controller !== null', 30, 'the service worker')
        errors = browser.cdp('Page.getInstallabilityErrors')['installabilityErrors']
        self.assertEqual(errors, [])

    def test_the_build_s_files_are_all_kept(self):
        version, files = build_stamp()
        self.assertRegex(version, r'^[0-9a-f]{16}$')
        listed = set(files)
        for name in ['index.html', 'obuk-page.js', 'obuk-audio.js', 'obuk.css', 'obuk.js', 'obuk.wasm', 'obuk.dat',
                     'tsss.xm', 'gosub2.xm', 'greet.xm', 'obuk.webmanifest']:
            self.assertIn(name, listed)
        for name in files:
            self.assertTrue(os.path.isfile(os.path.join(webtest.settings.site, name)), name)
        browser.open()
        browser.wait_for('return navigator.serviceWorker.controller !== null', 30, 'the service worker')
        browser.wait_for('return caches.keys().then((names) => names.length === 1)', 30, 'one copy')
        kept = cached_files()
        self.assertEqual(list(kept), ['obuk-' + version])
        # The test mode's module is kept too once a page has used it.
        self.assertEqual(sorted(set(kept['obuk-' + version]) - set(on_demand_files())), sorted(files))

    def test_a_reload_without_the_server_plays_the_menu(self):
        browser.open()
        browser.wait_for('return obuk.timing.ready !== undefined', 60, 'the page to load')
        browser.wait_for('return navigator.serviceWorker.controller !== null', 30, 'the service worker')
        browser.stop_serving()
        try:
            browser.open()
            browser.wait_for('return window.obuk && obuk.timing.ready !== undefined', 60, 'the page to load offline')
            browser.key('x')
            browser.wait_for('return !document.getElementById("start").hidden', 30, 'the menu offline')
            self.assertTrue(browser.js('return obuk.console').startswith('\u25a0 Checking obuk.dat [X]\n'))
            self.assertEqual(browser.js('return obuk.audio.state'), 'running')
            browser.key('Enter')
            browser.wait_for('return obuk.events.some(e => e.kind === "start" && e.name === "RunRippleTitle")', 60,
                             'the show offline')
        finally:
            browser.serve()
        self.assertEqual(browser.errors(), [])

    def test_the_test_mode_plays_offline_once_used(self):
        demand = on_demand_files()
        self.assertEqual(sorted(demand), ['obuk-capture.js', 'obuk-capture.wasm'])
        for name, digest in demand.items():
            with open(os.path.join(webtest.settings.site, name), 'rb') as f:
                self.assertEqual(hashlib.sha256(f.read()).hexdigest(), digest, name)
        browser.open()
        browser.wait_for('return navigator.serviceWorker.controller !== null', 30, 'the service worker')
        params = [('max-seconds', '3'), ('at', '2.5')]
        online = webtest.VirtualRun(browser, params)
        self.assertIsNone(online.error)
        version, _ = build_stamp()
        self.assertLessEqual(set(demand), set(cached_files()['obuk-' + version]))
        browser.stop_serving()
        try:
            offline = webtest.VirtualRun(browser, params)
        finally:
            browser.serve()
        self.assertIsNone(offline.error)
        self.assertEqual((offline.status, offline.console, offline.frames), (online.status, online.console, online.frames))

    def test_a_new_build_replaces_the_copy(self):
        version, _ = build_stamp()
        browser.open()
        browser.wait_for('return navigator.serviceWorker.controller !== null', 30, 'the service worker')
        caches = 'const done = arguments[arguments.length - 1]; caches.keys().then(done);'
        self.assertEqual(browser.driver.execute_async_script(caches), ['obuk-' + version])
        # The next build: another style sheet and another stamp.
        with open(os.path.join(webtest.settings.site, 'obuk.css'), 'a', encoding='utf-8') as f:
            f.write('/* the next build */\n')
        stamp = os.path.join(webtest.settings.site, 'obuk-build.js')
        with open(stamp, encoding='utf-8') as f:
            text = f.read()
        with open(stamp, 'w', encoding='utf-8') as f:
            f.write(text.replace(version, 'feedfeedfeedfeed'))
        # The page loads on the old copy, sees the new build waiting, lets it take over
        # and loads again.
        browser.open()
        browser.wait_for('return performance.getEntriesByType("navigation")[0].type === "reload"', 30,
                         'the page to load again on the new build')
        browser.wait_for('return navigator.serviceWorker.controller !== null', 30, 'the service worker')
        self.assertEqual(browser.driver.execute_async_script(caches), ['obuk-feedfeedfeedfeed'])
        style = browser.driver.execute_async_script(
            'const done = arguments[arguments.length - 1]; fetch("obuk.css").then((r) => r.text()).then(done);')
        self.assertTrue(style.endswith('/* the next build */\n'))


if __name__ == '__main__':
    webtest.main()
