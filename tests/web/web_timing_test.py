#!/usr/bin/python3
"""The real-time page keeps the show's time: the title and the rotozoomer last what the
native capture's virtual trace says, and each sync value shows at the moment its row is
heard, worked out from the audio context's own clock and latency. The same lengths hold
when the browser blocks the sound from the start, when the context is suspended in
the middle of the show, and across the gestures that turn the sound on again."""
import time
import unittest

import webtest

browser = None
trace = None

PART_TOLERANCE_MS = 30
SYNC_LATE_MS = 25
# The trace gives times to the millisecond.
ROUNDING_MS = 1
# The context's clock moves in render quanta of 128 frames, so the moment a context frame
# is heard is known from it to within one quantum.
QUANTUM_FRAMES = 128
BLOCKED_LINE = 'sound is blocked by the browser: tap or press a key to turn it on'
PARTS = ('RunRippleTitle', 'RunRotoLayers')


def setUpModule():
    global browser, trace
    run = webtest.NativeRun(['--trace', '--max-seconds', '45'])
    trace = run.trace
    browser = webtest.Browser(autoplay=False)


def tearDownModule():
    browser.close()


def trace_spans():
    return {name: (start, end) for name, start, end in webtest.part_spans(trace)}


def trace_syncs():
    """(seconds after tsss.xm starts, value) of each sync value up to the rotozoomer's end."""
    music = next(float(line.split()[0]) for line in trace if line.split()[1:3] == ['music', 'tsss.xm'])
    end = trace_spans()['RunRotoLayers'][1]
    syncs = []
    for line in trace:
        seconds, kind, rest = line.split(' ', 2)
        # The value at the module's start is its state before the first row, not a row's.
        if kind == 'sync' and music < float(seconds) <= end:
            syncs.append((float(seconds) - music, int(rest)))
    return syncs


def status_line():
    return browser.js('return document.getElementById("status").hidden ? "" : document.getElementById("status").textContent')


class Timing(unittest.TestCase):
    def events(self):
        return browser.js('return obuk.events')

    def wait_for_part_end(self, name, timeout):
        browser.wait_for(f'return obuk.events.some(e => e.kind === "end" && e.name === "{name}")', timeout,
                         f'the end of {name}')

    def check_part_lengths(self, events, music_latency):
        """The title is timed by the 70 Hz timer from the music's start; the rotozoomer
        begins where it ends and lasts until a sync value is heard, so in real time it
        lasts longer by the time the music's first sample takes to be heard, which
        virtual time does not have."""
        spans = trace_spans()
        for name, latency in zip(PARTS, (0, music_latency)):
            start = next(e['at'] for e in events if e['kind'] == 'start' and e['name'] == name)
            end = next(e['at'] for e in events if e['kind'] == 'end' and e['name'] == name)
            virtual = (spans[name][1] - spans[name][0]) * 1000
            self.assertLess(abs((end - start) - latency - virtual), PART_TOLERANCE_MS,
                            f'{name} lasted {end - start:.1f} ms, {virtual:.1f} ms in virtual time and '
                            f'{latency:.1f} ms until the music is heard')

    def start_menu(self, trusted):
        browser.open()
        browser.wait_for('return obuk.timing.ready !== undefined', 60, 'the page to load')
        if trusted:
            browser.key('x')
        else:
            # A key the page hears but the browser does not count as a person's: the
            # context stays blocked, as for a page that cannot start sound.
            browser.js('window.dispatchEvent(new KeyboardEvent("keydown", {key: "x", bubbles: true}))')
        browser.wait_for('return !document.getElementById("start").hidden', 30, 'the menu')

    def test_the_parts_and_sync_values_keep_the_music_s_time(self):
        self.start_menu(trusted=True)
        self.assertEqual(browser.js('return obuk.audio.state'), 'running')
        browser.key('Enter')
        browser.wait_for('return obuk.events.some(e => e.kind === "music" && e.contextFrame !== undefined)', 30,
                         'the music')
        # The context's clock against the page's: the freshest of a few readings.
        readings = [browser.js('const c = obuk.audio; return [c.currentTime, performance.now(), c.outputLatency || 0,'
                               ' c.baseLatency || 0, c.sampleRate]') for _ in range(20)]
        context_time, now, output_latency, base_latency, rate = min(readings, key=lambda r: r[1] - r[0] * 1000)
        self.wait_for_part_end('RunRotoLayers', 90)
        events = self.events()
        self.assertEqual(browser.js('return obuk.audio.state'), 'running')

        music = next(e for e in events if e['kind'] == 'music' and e['name'] == 'tsss.xm')
        self.assertIsNotNone(music['contextFrame'], 'the music started without the context running')
        # When the module's first sample is heard: its context frame reaches the output,
        # then passes the context's latencies.
        first_heard = now + (music['contextFrame'] / rate - context_time + output_latency + base_latency) * 1000
        self.assertLess(abs(music['heardAt'] - first_heard), 5, (music, first_heard))
        # Heard within a device buffer's time and the output's latency.
        self.assertLess(first_heard - music['at'], 60 + (output_latency + base_latency) * 1000)
        self.check_part_lengths(events, first_heard - music['at'])
        expected = trace_syncs()
        # After the value the module's start reports, at once.
        syncs = [e for e in events if e['kind'] == 'sync' and e['at'] > music['at'] + 500]
        self.assertEqual([e['value'] for e in syncs[:len(expected)]], [value for _, value in expected])
        for event, (seconds, value) in zip(syncs, expected):
            heard = first_heard + seconds * 1000
            print(f'sync {value}: {event["at"] - heard:.1f} ms after its row is heard')
            self.assertGreaterEqual(event['at'], heard - ROUNDING_MS - QUANTUM_FRAMES / rate * 1000,
                                    f'sync {value} shown before its row is heard')
            self.assertLessEqual(event['at'], heard + SYNC_LATE_MS,
                                 f'sync {value} shown {event["at"] - heard:.1f} ms after its row is heard')
        self.assertEqual(browser.errors(), [])

    def test_the_show_plays_on_when_sound_is_blocked_or_suspended(self):
        self.start_menu(trusted=False)
        self.assertEqual(browser.js('return obuk.audio.state'), 'suspended')
        browser.js('window.dispatchEvent(new KeyboardEvent("keydown", {key: "Enter", bubbles: true}))')
        browser.wait_for('return obuk.events.some(e => e.kind === "start" && e.name === "RunRippleTitle")', 30,
                         'the title')
        self.assertEqual(status_line(), BLOCKED_LINE)
        time.sleep(5)
        self.assertEqual(browser.js('return obuk.sound.played'), 0)

        # A key turns the sound on, in the middle of the title.
        browser.key('x')
        browser.wait_for('return obuk.audio.state === "running" && obuk.audioClock.running', 5, 'the sound')
        browser.wait_for('return document.getElementById("status").hidden', 2, 'the blocked line to go')
        audible = browser.js('return obuk.sound.audible')
        time.sleep(2)
        self.assertGreater(browser.js('return obuk.sound.audible'), audible + 44100, 'no sound after the key')

        # The context suspended in the rotozoomer: the show goes on and says so; a tap
        # brings the sound back.
        browser.wait_for('return obuk.events.some(e => e.kind === "start" && e.name === "RunRotoLayers")', 30,
                         'the rotozoomer')
        time.sleep(3)
        browser.js('obuk.audio.suspend()')
        browser.wait_for(f'return document.getElementById("status").textContent === "{BLOCKED_LINE}"', 3,
                         'the blocked line')
        syncs = browser.js('return obuk.events.filter(e => e.kind === "sync").length')
        time.sleep(5)
        self.assertGreater(browser.js('return obuk.events.filter(e => e.kind === "sync").length'), syncs,
                           'the show stood still while the sound was suspended')
        browser.click(*browser.picture_point(0.5, 0.5))
        browser.wait_for('return obuk.audio.state === "running" && obuk.audioClock.running', 5, 'the sound again')
        time.sleep(0.5)
        self.assertTrue(browser.js('return document.getElementById("yes").hidden'),
                        'the tap that turned the sound on opened the quit prompt')
        self.wait_for_part_end('RunRotoLayers', 60)
        events = self.events()
        # Without a running context the music is heard at its placing, on the wall clock.
        music = next(e for e in events if e['kind'] == 'music' and e['name'] == 'tsss.xm')
        self.assertIsNone(music['contextFrame'])
        self.assertLess(music['heardAt'] - music['at'], 60)
        self.check_part_lengths(events, music['heardAt'] - music['at'])
        self.assertEqual(browser.errors(), [])


if __name__ == '__main__':
    webtest.main()
