// The page's test mode (index.html?virtual): obuk-capture itself, in virtual time, in a
// worker (obuk-capture-worker.js), with the options the query names in the capture's own
// syntax. Its results are left on window.obuk as they come: the console text, the trace
// lines, the other lines of standard error (log), and at the end the status, the
// pictures as data URLs and the sound as a base64 WAV. obuk-page.js loads this file
// only for the test mode and calls obukVirtual with the page's side.
'use strict';

window.obukVirtual = function (page) {
  const obuk = page.obuk;
  const FramesFolder = '/frames';
  const WavFile = '/obuk.wav';
  const TickRate = 70;
  // The query's names and the capture options they stand for.
  const TestOptions = {'keys': '--keys', 'menu-keys': '--menu-keys', 'mode': '--mode', 'max-seconds': '--max-seconds'};
  // A trace line as obuk-capture prints it: virtual seconds, what happened, and to what.
  const TraceLine = /^(-?\d+\.\d{3}) (start|end|music|sync) (.*)$/;

  // The query's parameters, decoded without turning '+' into a blank, so that key
  // scripts read as they do on obuk-capture's command line.
  function parseQuery() {
    const list = [];
    for (const part of location.search.replace(/^\?/, '').split('&')) {
      if (!part) continue;
      const eq = part.indexOf('=');
      list.push({name: decodeURIComponent(eq < 0 ? part : part.slice(0, eq)),
        value: eq < 0 ? null : decodeURIComponent(part.slice(eq + 1))});
    }
    return list;
  }

  function captureArguments(query) {
    const args = ['--trace', '--wav', WavFile];
    for (const {name, value} of query) {
      if (name === 'virtual') continue;
      if (name === 'at') {
        args.push('--png', FramesFolder, '--at', value === null ? '' : value);
      } else if (TestOptions[name]) {
        args.push(TestOptions[name], value === null ? '' : value);
      } else {
        throw new Error("unknown parameter '" + name + "' (the test mode takes keys, menu-keys, mode, at and max-seconds)");
      }
    }
    return args;
  }

  function base64(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(text);
  }

  // A refusal or failure of the test mode: on the strip, in the browser's console and
  // on window.obuk.
  function fail(message, status) {
    page.pageLine('obuk: ' + message);
    console.error('obuk: ' + message);
    obuk.error = message;
    obuk.status = status;
    page.showEnd(page.stoppedText(status), true);
  }

  // The page's clock from the worker's epoch time.
  const pageTime = (epoch) => epoch - performance.timeOrigin;

  // How long each part took on the page's clock: the wall time between its start and end
  // lines over its ticks of virtual time, the mean time a tick (a frame) took.
  const openParts = {};
  function timePart(seconds, kind, name, at) {
    if (kind === 'start') {
      openParts[name] = {seconds: seconds, at: at};
    } else if (kind === 'end' && openParts[name]) {
      const start = openParts[name];
      delete openParts[name];
      const ticks = Math.round((seconds - start.seconds) * TickRate);
      obuk.partFrames[name] = {frames: ticks, meanMs: ticks > 0 ? (at - start.at) / ticks : 0};
    }
  }

  function stderrLine(line, at) {
    const trace = TraceLine.exec(line);
    if (trace) {
      obuk.trace.push(line);
      timePart(Number(trace[1]), trace[2], trace[3], at);
      return;
    }
    obuk.log.push(line);
    // The capture's own messages: its refusals, its closing summary.
    page.pageLine(line);
    console.log(line);
  }

  function end(message) {
    obuk.timing.end = pageTime(message.at);
    if (message.error) obuk.error = message.error;
    for (const frame of message.frames) obuk.frames[frame.name] = 'data:image/png;base64,' + base64(frame.bytes);
    // The sound is encoded when asked for: the whole show's WAV is 40 MB.
    let wav;
    const bytes = message.wav;
    Object.defineProperty(obuk, 'wav', {
      configurable: true,
      get: () => {
        if (wav === undefined) wav = bytes ? base64(bytes) : null;
        return wav;
      },
    });
    obuk.status = message.status;
    page.showEnd(page.stoppedText(message.status), true);
  }

  obuk.mode = 'virtual';
  document.getElementById('again').onclick = () => location.reload();
  let args;
  try {
    args = captureArguments(parseQuery());
  } catch (e) {
    fail(e.message, 2);
    return;
  }
  let worker;
  try {
    worker = new Worker('obuk-capture-worker.js');
  } catch (e) {
    fail('the test mode cannot start a worker: ' + e.message, -1);
    return;
  }
  worker.onmessage = (event) => {
    const message = event.data;
    switch (message.type) {
      case 'stdout': page.writeConsole(message.text); break;
      case 'stderr': stderrLine(message.line, pageTime(message.at)); break;
      case 'start': obuk.timing.start = pageTime(message.at); break;
      case 'end': end(message); worker.terminate(); break;
      case 'failed': fail('the page did not load: ' + message.message, -1); worker.terminate(); break;
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    fail('the test mode stopped: ' + (event.message || 'an error in the worker'), -1);
    worker.terminate();
  };
  worker.postMessage({args: args});
};
