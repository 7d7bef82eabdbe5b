"""Firefox for the browser tests, driven through its own Marionette protocol: Debian has
no geckodriver, and the protocol is small. `firefox --marionette` listens on a local TCP
port; each message is its JSON's length in bytes, a colon and the JSON. A command is
[0, id, name, parameters], its answer [1, id, error, result].

Firefox runs headless in a fresh profile whose background traffic (updates, telemetry,
remote settings, safe browsing, captive portal checks and the like) is pointed at a
closed port of 127.0.0.1, with every other address sent through a proxy on that port:
nothing leaves the machine. FirefoxBrowser has the methods of webtest.Browser that the
tests use (open, js, wait_for, keys, close), so webtest.VirtualRun drives it too.
"""
import json
import os
import shutil
import socket
import subprocess
import tempfile
import threading
import time

import webtest

FIREFOX = shutil.which('firefox-esr') or shutil.which('firefox') or '/usr/bin/firefox-esr'
START_SECONDS = 60
COMMAND_SECONDS = 300

# WebDriver's codes of the keys the tests press.
KEYS = {'Enter': '\ue007', 'Escape': '\ue00c', 'Space': ' ', 'Up': '\ue013', 'Down': '\ue015'}


def closed_port():
    """A port of 127.0.0.1 that nothing listens on: bound for a moment, then let go."""
    with socket.socket() as s:
        s.bind(('127.0.0.1', 0))
        return s.getsockname()[1]


def profile_preferences(sink):
    """The fresh profile's settings: `sink` is the closed local address (host:port) that
    background traffic is sent to."""
    url = f'http://{sink}/'
    host, port = sink.split(':')
    return {
        # Every address but the test's own server goes through a proxy that is not there.
        'network.proxy.type': 1,
        'network.proxy.http': host, 'network.proxy.http_port': int(port),
        'network.proxy.ssl': host, 'network.proxy.ssl_port': int(port),
        'network.proxy.socks': host, 'network.proxy.socks_port': int(port),
        'network.proxy.socks_remote_dns': True,
        'network.proxy.no_proxies_on': '127.0.0.1',
        'network.proxy.allow_hijacking_localhost': False,
        'network.trr.mode': 5,
        'network.dns.disablePrefetch': True,
        'network.prefetch-next': False,
        'network.http.speculative-parallel-limit': 0,
        'network.captive-portal-service.enabled': False,
        'network.connectivity-service.enabled': False,
        'captivedetect.canonicalURL': url,
        # Updates of the browser, its add-ons and plug-ins.
        'app.update.disabledForTesting': True,
        'app.update.auto': False,
        'app.update.url': url,
        'app.update.url.override': url,
        'extensions.update.enabled': False,
        'extensions.getAddons.cache.enabled': False,
        'extensions.blocklist.enabled': False,
        'extensions.systemAddon.update.enabled': False,
        'extensions.systemAddon.update.url': url,
        'media.gmp-manager.url': url,
        'media.gmp-gmpopenh264.enabled': False,
        'media.gmp-widevinecdm.enabled': False,
        # Telemetry, studies, reports.
        'toolkit.telemetry.enabled': False,
        'toolkit.telemetry.unified': False,
        'toolkit.telemetry.server': url,
        'datareporting.healthreport.uploadEnabled': False,
        'datareporting.policy.dataSubmissionEnabled': False,
        'app.normandy.enabled': False,
        'app.normandy.api_url': url,
        'app.shield.optoutstudies.enabled': False,
        'browser.ping-centre.telemetry': False,
        'browser.crashReports.unsubmittedCheck.enabled': False,
        # Remote settings and the lists and filters they carry.
        'services.settings.server': url + 'v1',
        'security.remote_settings.crlite_filters.enabled': False,
        'security.remote_settings.intermediates.enabled': False,
        'security.OCSP.enabled': 0,
        'browser.safebrowsing.malware.enabled': False,
        'browser.safebrowsing.phishing.enabled': False,
        'browser.safebrowsing.downloads.enabled': False,
        'browser.safebrowsing.downloads.remote.url': url,
        'browser.safebrowsing.provider.google4.updateURL': url,
        'browser.safebrowsing.provider.google4.gethashURL': url,
        'browser.safebrowsing.provider.mozilla.updateURL': url,
        'browser.safebrowsing.provider.mozilla.gethashURL': url,
        # Start-up pages, search, location, push.
        'browser.shell.checkDefaultBrowser': False,
        'browser.startup.page': 0,
        'browser.startup.homepage': 'about:blank',
        'browser.startup.homepage_override.mstone': 'ignore',
        'startup.homepage_welcome_url': '',
        'startup.homepage_welcome_url.additional': '',
        'browser.newtabpage.enabled': False,
        'browser.newtabpage.activity-stream.feeds.system.topstories': False,
        'browser.newtabpage.activity-stream.feeds.snippets': False,
        'browser.newtabpage.activity-stream.telemetry': False,
        'browser.discovery.enabled': False,
        'browser.search.update': False,
        'browser.search.geoip.url': url,
        'browser.region.network.url': url,
        'browser.region.update.enabled': False,
        'geo.enabled': False,
        'geo.provider.network.url': url,
        'dom.push.enabled': False,
        'dom.push.serverURL': url,
        'extensions.webservice.discoverURL': url,
        'toolkit.startup.max_resumed_crashes': -1,
        # The page's sound may start without a gesture, as in the Chromium tests.
        'media.autoplay.default': 0,
        'media.autoplay.blocking_policy': 0,
        # A free port for Marionette, written into the profile as MarionetteActivePort.
        'marionette.port': 0,
    }


class MarionetteError(Exception):
    pass


class Marionette:
    """A connection to Firefox's Marionette server."""

    def __init__(self, port):
        self.sock = socket.create_connection(('127.0.0.1', port), timeout=COMMAND_SECONDS)
        self.buffer = b''
        self.next_id = 0
        self.lock = threading.Lock()
        hello = self._receive()
        if not isinstance(hello, dict) or hello.get('marionetteProtocol') != 3:
            raise MarionetteError(f'not a Marionette server of protocol 3: {hello!r}')

    def _receive(self):
        while b':' not in self.buffer:
            self._fill()
        length, _, rest = self.buffer.partition(b':')
        size = int(length)
        self.buffer = rest
        while len(self.buffer) < size:
            self._fill()
        message, self.buffer = self.buffer[:size], self.buffer[size:]
        return json.loads(message)

    def _fill(self):
        chunk = self.sock.recv(1 << 20)
        if not chunk:
            raise MarionetteError('Firefox closed the Marionette connection')
        self.buffer += chunk

    def command(self, name, parameters=None):
        """Sends a command and returns its result; a failure raises MarionetteError."""
        with self.lock:
            self.next_id += 1
            body = json.dumps([0, self.next_id, name, parameters or {}]).encode()
            self.sock.sendall(str(len(body)).encode() + b':' + body)
            while True:
                kind, message_id, error, result = self._receive()
                if kind == 1 and message_id == self.next_id:
                    break
        if error:
            raise MarionetteError(f'{name}: {error.get("error")}: {error.get("message")}')
        return result

    def close(self):
        self.sock.close()


def start_firefox():
    """Headless Firefox in a fresh profile with a Marionette session: (process, profile
    folder, connection). Skips the whole program when Firefox cannot start."""
    if not os.access(FIREFOX, os.X_OK):
        webtest.skip('Firefox cannot start: firefox-esr is not installed')
    profile = tempfile.mkdtemp(prefix='obuk-firefox-')
    sink = f'127.0.0.1:{closed_port()}'
    with open(os.path.join(profile, 'user.js'), 'w') as f:
        for name, value in profile_preferences(sink).items():
            f.write(f'user_pref({json.dumps(name)}, {json.dumps(value)});\n')
    env = dict(os.environ, MOZ_HEADLESS='1', MOZ_CRASHREPORTER_DISABLE='1', MOZ_CRASHREPORTER_SHUTDOWN='1')
    try:
        # Its own messages go to a file in the profile, out of the tests' output.
        with open(os.path.join(profile, 'firefox.log'), 'wb') as log:
            process = subprocess.Popen([FIREFOX, '--headless', '--marionette', '--no-remote', '--profile', profile,
                                        'about:blank'], stdout=log, stderr=subprocess.STDOUT, env=env)
    except OSError as e:
        shutil.rmtree(profile, ignore_errors=True)
        webtest.skip(f'Firefox cannot start: {e}')
    port_file = os.path.join(profile, 'MarionetteActivePort')
    end = time.monotonic() + START_SECONDS
    connection = None
    while connection is None:
        if process.poll() is not None:
            shutil.rmtree(profile, ignore_errors=True)
            webtest.skip(f'Firefox cannot start: it ended with status {process.returncode}')
        if time.monotonic() > end:
            process.kill()
            process.wait()
            shutil.rmtree(profile, ignore_errors=True)
            webtest.skip(f'Firefox cannot start: no Marionette port after {START_SECONDS} s')
        try:
            with open(port_file) as f:
                port = int(f.read().strip())
            connection = Marionette(port)
        except (OSError, ValueError):
            time.sleep(0.2)
    session = connection.command('WebDriver:NewSession', {'capabilities': {'alwaysMatch': {'pageLoadStrategy': 'normal'}}})
    connection.command('WebDriver:SetTimeouts', {'script': COMMAND_SECONDS * 1000, 'pageLoad': 60000})
    return process, profile, connection, session.get('capabilities', {}).get('browserVersion', '?')


class FirefoxBrowser(webtest.Page):
    """The site on a free port of 127.0.0.1 and one headless Firefox for the whole program."""

    def __init__(self):
        self.server = webtest._serve_module().make_server(webtest.settings.site, 0, quiet=True)
        threading.Thread(target=self.server.serve_forever, daemon=True).start()
        self.base = f'http://127.0.0.1:{self.server.server_address[1]}/'
        try:
            self.process, self.profile, self.marionette, self.version = start_firefox()
        except BaseException:
            self.server.shutdown()
            self.server.server_close()
            raise

    def close(self):
        try:
            self.marionette.command('Marionette:Quit', {'flags': ['eForceQuit']})
        except (MarionetteError, OSError):
            pass
        self.marionette.close()
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)
        self.server.shutdown()
        self.server.server_close()

    def open(self, query=''):
        self.marionette.command('WebDriver:Navigate', {'url': self.base + 'index.html' + (('?' + query) if query else '')})

    def js(self, script, *args):
        return self.marionette.command('WebDriver:ExecuteScript', {'script': script, 'args': list(args)})['value']

    def keys(self, *names):
        """Presses and releases keys, as trusted input."""
        actions = []
        for name in names:
            code = KEYS.get(name, name)
            actions += [{'type': 'keyDown', 'value': code}, {'type': 'keyUp', 'value': code}]
        self.marionette.command('WebDriver:PerformActions',
                                {'actions': [{'type': 'key', 'id': 'keyboard', 'actions': actions}]})
        self.marionette.command('WebDriver:ReleaseActions')
