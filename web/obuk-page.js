// The page around the show: the picture at 4:3 with sharp scaling, the console strip,
// the keys, Web Audio, fullscreen and screenshots. The test mode (?virtual) is
// obuk-virtual.js, loaded only for it.
'use strict';

(function () {
  const DataFiles = ['obuk.dat', 'tsss.xm', 'gosub2.xm', 'greet.xm'];
  const StartLine = 'press a key or click to start';
  const ConsoleLines = 200;
  const ShotWidth = 1600;
  const ShotHeight = 1200;

  const screenBox = document.getElementById('screen');
  const canvas = document.getElementById('picture');
  const consoleBox = document.getElementById('console');
  const endBox = document.getElementById('end');
  const endText = document.getElementById('end-text');

  // What tests and curious people can read while the page runs.
  const obuk = {
    mode: 'real-time',
    console: '',
    trace: [],
    log: [],
    status: null,
    frames: {},
    wav: null,  // the test mode's sound, once it has ended
    events: [],
    partFrames: {},
    timing: {},
    audio: null,
    // Real time: frames mixed and sent to the output, frames it played, those of them
    // not silent, and the loudest sample it played (1 is full scale).
    sound: {mixed: 0, played: 0, audible: 0, peak: 0},
    error: null,
  };
  window.obuk = obuk;

  // ---- the console strip -----------------------------------------------------------

  let consoleText = '';
  let consolePartial = '';

  function showConsole() {
    const lines = consoleText.split('\n');
    if (lines.length > ConsoleLines) consoleText = lines.slice(-ConsoleLines).join('\n');
    consoleBox.textContent = consoleText;
  }

  // The program's console text: on the strip as it comes, in the browser's console by lines.
  function writeConsole(text) {
    obuk.console += text;
    consoleText += text;
    showConsole();
    consolePartial += text;
    let end;
    while ((end = consolePartial.indexOf('\n')) >= 0) {
      console.log(consolePartial.slice(0, end));
      consolePartial = consolePartial.slice(end + 1);
    }
  }

  // A line of the page's own, on the strip only.
  function pageLine(text) {
    if (consoleText && !consoleText.endsWith('\n')) consoleText += '\n';
    consoleText += text + '\n';
    showConsole();
  }

  // ---- the picture -----------------------------------------------------------------

  const picture = {
    source: document.createElement('canvas'),
    upscaled: document.createElement('canvas'),
    width: 0,
    height: 0,
  };

  // The largest 4:3 rectangle in w x h.
  function fitFourThree(w, h) {
    return w * 3 > h * 4 ? {w: Math.floor(h * 4 / 3), h: h} : {w: w, h: Math.floor(w * 3 / 4)};
  }

  // Sharp scaling: nearest neighbour by the smallest whole factors that reach the
  // destination, then a linear scale down to it.
  function drawPicture(target, w, h) {
    const context = target.getContext('2d');
    context.fillStyle = '#000';
    context.fillRect(0, 0, target.width, target.height);
    if (!picture.width) return;
    const fx = Math.max(1, Math.ceil(w / picture.width));
    const fy = Math.max(1, Math.ceil(h / picture.height));
    const up = picture.upscaled;
    if (up.width !== picture.width * fx || up.height !== picture.height * fy) {
      up.width = picture.width * fx;
      up.height = picture.height * fy;
    }
    const upContext = up.getContext('2d');
    upContext.imageSmoothingEnabled = false;
    upContext.drawImage(picture.source, 0, 0, up.width, up.height);
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = 'low';
    context.drawImage(up, (target.width - w) / 2, (target.height - h) / 2, w, h);
  }

  function layout() {
    const box = screenBox.getBoundingClientRect();
    const fit = fitFourThree(Math.max(1, Math.floor(box.width)), Math.max(1, Math.floor(box.height)));
    const scale = window.devicePixelRatio || 1;
    canvas.style.width = fit.w + 'px';
    canvas.style.height = fit.h + 'px';
    const w = Math.max(1, Math.round(fit.w * scale));
    const h = Math.max(1, Math.round(fit.h * scale));
    if (canvas.width !== w || canvas.height !== h) {
      canvas.width = w;
      canvas.height = h;
    }
    drawPicture(canvas, canvas.width, canvas.height);
  }

  function present(pixels, width, height, kind) {
    const source = picture.source;
    if (source.width !== width || source.height !== height) {
      source.width = width;
      source.height = height;
    }
    source.getContext('2d').putImageData(new ImageData(pixels, width, height), 0, 0);
    picture.width = width;
    picture.height = height;
    drawPicture(canvas, canvas.width, canvas.height);
    const now = performance.now();
    if (kind === 1 && obuk.timing.firstMenuFrame === undefined) obuk.timing.firstMenuFrame = now;
    if (kind === 0 && obuk.timing.firstShowFrame === undefined) obuk.timing.firstShowFrame = now;
  }

  function textMode() {
    picture.width = picture.height = 0;
    drawPicture(canvas, canvas.width, canvas.height);
  }

  function two(n) {
    return String(n).padStart(2, '0');
  }

  function screenshot() {
    if (!picture.width) return;
    const shot = document.createElement('canvas');
    shot.width = ShotWidth;
    shot.height = ShotHeight;
    drawPicture(shot, ShotWidth, ShotHeight);
    const d = new Date();
    const name = 'obuk-' + d.getFullYear() + two(d.getMonth() + 1) + two(d.getDate()) + '-' + two(d.getHours()) +
        two(d.getMinutes()) + two(d.getSeconds()) + '.png';
    shot.toBlob((blob) => {
      if (!blob) return;
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    }, 'image/png');
  }

  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (screenBox.requestFullscreen) {
      screenBox.requestFullscreen().catch(() => {});
    }
  }

  // ---- keys ------------------------------------------------------------------------

  // DOS codes of the keys that give no text; extended keys are 0 and a scan code.
  const NamedKeys = {
    'Escape': [27], 'Enter': [13], 'Backspace': [8], 'Tab': [9],
    'ArrowUp': [0, 0x48], 'ArrowDown': [0, 0x50], 'ArrowLeft': [0, 0x4B], 'ArrowRight': [0, 0x4D],
    'Home': [0, 0x47], 'End': [0, 0x4F], 'PageUp': [0, 0x49], 'PageDown': [0, 0x51],
    'Insert': [0, 0x52], 'Delete': [0, 0x53],
  };
  // Keys whose browser default (scrolling, moving the focus, pressing a button) would
  // get in the show's way.
  const KeptKeys = new Set(['Escape', 'Enter', 'Tab', 'Backspace', ' ', 'ArrowUp', 'ArrowDown', 'ArrowLeft',
    'ArrowRight', 'Home', 'End', 'PageUp', 'PageDown']);

  function keyCodes(event) {
    if (NamedKeys[event.key]) return NamedKeys[event.key];
    const f = /^F([1-9]|10)$/.exec(event.key);
    if (f) return [0, 0x3A + Number(f[1])];
    if (event.key.length === 1) {
      const c = event.key.charCodeAt(0);
      if (c >= 32 && c < 127) return [c];
    }
    return [];
  }

  let running = null;  // the module while the show runs in real time

  function onKey(event) {
    if (event.altKey && event.key === 'Enter') {
      event.preventDefault();
      toggleFullscreen();
      return;
    }
    if (event.ctrlKey || event.metaKey || event.altKey) return;
    if (KeptKeys.has(event.key)) event.preventDefault();
    if (!running) return;
    for (const code of keyCodes(event)) running._obuk_key(code);
  }

  // ---- sound -----------------------------------------------------------------------

  // The page's audio output: an audio context and a node that plays the program's
  // chunks at their context frames (obuk-audio.js). Null when the browser has none.
  // Made in the gesture's handler; the node comes a moment later, and what the program
  // sends before then waits for it.
  function openAudio() {
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    if (!AudioContextClass) return null;
    let context;
    try {
      context = new AudioContextClass({latencyHint: 'interactive'});
    } catch (e) {
      console.warn('obuk: no audio context:', e);
      return null;
    }
    const rate = context.sampleRate;
    const waiting = [];
    const audio = {
      context: context,
      rate: rate,
      pump: null,
      send: (message, transfer) => waiting.push([message, transfer]),
      nowFrame: () => context.currentTime * rate,
      // The frame coming out of the speakers now: the output's timestamp carried forward
      // on the page's clock, never later than the context's own clock.
      heardFrame: () => {
        let t = context.currentTime - (context.outputLatency || 0) - (context.baseLatency || 0);
        const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
        if (stamp && stamp.contextTime > 0 && stamp.performanceTime > 0) {
          t = stamp.contextTime + Math.max(0, performance.now() - stamp.performanceTime) / 1000;
        }
        return Math.max(0, Math.min(t, context.currentTime)) * rate;
      },
      push: (left, right, at) => {
        obuk.sound.mixed += left.length;
        audio.send({type: 'chunk', at: at, left: left, right: right}, [left.buffer, right.buffer]);
      },
      stop: () => audio.send({type: 'stop'}, []),
    };
    const played = (peak, frames) => {
      obuk.sound.played += frames;
      if (peak > 0) obuk.sound.audible += frames;
      obuk.sound.peak = Math.max(obuk.sound.peak, peak);
      if (audio.pump) audio.pump();
    };
    const connect = (node, send) => {
      node.connect(context.destination);
      audio.send = send;
      for (const [message, transfer] of waiting) send(message, transfer);
      waiting.length = 0;
    };
    // Pages served without a secure context have no audio worklets: the script processor
    // plays the chunks on the page instead.
    const scriptProcessor = () => {
      const queue = new ObukChunkQueue();
      const node = context.createScriptProcessor(2048, 0, 2);
      node.onaudioprocess = (event) => {
        const out = event.outputBuffer;
        played(queue.fill(out.getChannelData(0), out.getChannelData(1), Math.round(event.playbackTime * rate), out.length),
               out.length);
      };
      connect(node, (message) => {
        if (message.type === 'chunk') queue.add(message.at, message.left, message.right);
        else queue.clear();
      });
    };
    context.resume().catch((e) => console.warn('obuk: the audio context does not start:', e));
    if (!context.audioWorklet || !window.AudioWorkletNode) {
      scriptProcessor();
      return audio;
    }
    context.audioWorklet.addModule('obuk-audio.js').then(() => {
      const node = new AudioWorkletNode(context, 'obuk-output', {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2]});
      node.port.onmessage = (event) => played(event.data.peak, event.data.frames);
      connect(node, (message, transfer) => node.port.postMessage(message, transfer));
    }).catch((e) => {
      console.warn('obuk: no audio worklet, using a script processor:', e);
      scriptProcessor();
    });
    return audio;
  }

  // ---- the show's events -----------------------------------------------------------

  const EventKinds = ['start', 'end', 'music', 'sync'];

  function showEvent(kind, name, value) {
    obuk.events.push({kind: EventKinds[kind], name: name, value: value, at: performance.now()});
  }

  // ---- the module ------------------------------------------------------------------

  function fetchData() {
    return Promise.all(DataFiles.map((name) =>
      fetch(name).then((response) => {
        if (!response.ok) throw new Error(name + ': ' + response.status + ' ' + response.statusText);
        return response.arrayBuffer();
      }).then((bytes) => ({name: name, bytes: new Uint8Array(bytes)}))));
  }

  // The program compiled once, for every instance the page makes of it.
  function compileProgram() {
    const bytes = () => fetch('obuk.wasm').then((response) => {
      if (!response.ok) throw new Error('obuk.wasm: ' + response.status + ' ' + response.statusText);
      return response.arrayBuffer();
    }).then((buffer) => WebAssembly.compile(buffer));
    // Streaming needs the server to send the wasm type; otherwise the bytes are fetched whole.
    if (!WebAssembly.compileStreaming) return bytes();
    return WebAssembly.compileStreaming(fetch('obuk.wasm')).catch(bytes);
  }

  // Standard output and error as lines. Given as byte callbacks, they are plain devices
  // rather than terminals, as for a program whose output goes into a pipe.
  function lineWriter(onLine) {
    let bytes = [];
    return (code) => {
      if (code === null || code === 10) {
        if (code === 10 || bytes.length > 0) onLine(new TextDecoder().decode(new Uint8Array(bytes)));
        bytes = [];
      } else {
        bytes.push(code & 0xFF);
      }
    };
  }

  // What the program calls on the page (library_obuk.js); `audio` is set once there is sound.
  const pageSide = {present: present, textMode: textMode, console: writeConsole, audio: null,
    showEvent: showEvent};

  // A fresh instance of the program, ready to run, with the data in its current folder.
  async function makeModule(data, compiled, handlers) {
    const module = await createObuk({
      obuk: pageSide,
      stdout: lineWriter(handlers.stdout),
      stderr: lineWriter(handlers.stderr),
      onExit: handlers.exit,
      onAbort: handlers.abort,
      instantiateWasm: (imports, receive) => {
        WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled), handlers.abort);
        return {};
      },
    });
    // Files grow by doubling, as the whole show's sound does in the test mode, rather
    // than by an eighth at a time with a copy each time.
    const memfs = module.MEMFS;
    const expand = memfs.expandFileStorage;
    memfs.expandFileStorage = function (node, capacity) {
      const have = node.contents ? node.contents.length : 0;
      return expand.call(this, node, capacity > have ? Math.max(capacity, 2 * have) : capacity);
    };
    module.FS.mkdir('/data');
    for (const file of data) module.FS.writeFile('/data/' + file.name, file.bytes);
    module.FS.chdir('/data');
    return module;
  }

  // The data and the compiled program, or null with the reason on the strip.
  async function load() {
    try {
      const [data, compiled] = await Promise.all([fetchData(), compileProgram()]);
      return {data: data, compiled: compiled};
    } catch (e) {
      pageLine('obuk: the page did not load: ' + e.message);
      obuk.error = String(e);
      obuk.status = -1;
      return null;
    }
  }

  function showEnd(text, again) {
    endText.textContent = text;
    document.getElementById('again').hidden = !again;
    endBox.hidden = false;
  }

  function stoppedText(status) {
    return status === 0 ? 'The show has ended.' : 'The show has stopped (status ' + status + ').';
  }

  // ---- real time -------------------------------------------------------------------

  async function realTime() {
    pageLine(StartLine);
    const loaded = await load();
    if (!loaded) return;
    let audio = null;
    const handlers = {
      stdout: (line) => console.log(line),
      stderr: (line) => console.warn(line),
      exit: (status) => {
        running = null;
        if (audio) audio.pump = null;
        obuk.status = status;
        showEnd(stoppedText(status), true);
      },
      abort: (what) => {
        running = null;
        if (audio) audio.pump = null;
        obuk.error = String(what);
        obuk.status = -1;
        showEnd('The show has stopped: ' + what, true);
      },
    };
    // The first instance is made before the gesture, so that the show starts at once.
    let prepared = makeModule(loaded.data, loaded.compiled, handlers);
    await prepared;
    obuk.timing.ready = performance.now();
    // The sound starts in the gesture's own handler. Escape does not count as a gesture
    // for starting sound.
    audio = await new Promise((resolve) => {
      function start(event) {
        if (event.type === 'keydown' && (event.key === 'Escape' || event.ctrlKey || event.metaKey || event.altKey)) return;
        if (event.type === 'keydown') event.preventDefault();
        window.removeEventListener('keydown', start, true);
        window.removeEventListener('pointerdown', start, true);
        obuk.timing.gesture = performance.now();
        resolve(openAudio());
      }
      window.addEventListener('keydown', start, true);
      window.addEventListener('pointerdown', start, true);
    });
    pageSide.audio = audio;
    obuk.audio = audio ? audio.context : null;
    const play = async () => {
      endBox.hidden = true;
      const module = await prepared;
      obuk.status = null;
      running = module;
      if (audio) audio.pump = () => { if (running) running._obuk_audio_pump(); };
      module.callMain([]);
    };
    document.getElementById('again').onclick = () => {
      document.getElementById('again').blur();
      prepared = makeModule(loaded.data, loaded.compiled, handlers);
      play();
    };
    play();
  }

  // ---- the test mode ---------------------------------------------------------------

  function virtualTime() {
    obuk.mode = 'virtual';
    const script = document.createElement('script');
    script.src = 'obuk-virtual.js';
    script.onload = () => window.obukVirtual({obuk: obuk, pageLine: pageLine, writeConsole: writeConsole,
      showEnd: showEnd, stoppedText: stoppedText});
    script.onerror = () => {
      pageLine('obuk: the page did not load: obuk-virtual.js');
      obuk.error = 'obuk-virtual.js did not load';
      obuk.status = -1;
    };
    document.head.appendChild(script);
  }

  // ---- start -----------------------------------------------------------------------

  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);
  window.addEventListener('keydown', onKey);
  canvas.addEventListener('dblclick', toggleFullscreen);
  // The buttons do not keep the focus, so that Enter and Space stay the show's.
  for (const id of ['fullscreen', 'screenshot']) {
    const button = document.getElementById(id);
    button.addEventListener('mousedown', (event) => event.preventDefault());
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  document.getElementById('screenshot').addEventListener('click', screenshot);
  layout();

  const testMode = location.search.replace(/^\?/, '').split('&').some((part) => /^virtual(=|$)/.test(part));
  if (testMode) virtualTime();
  else realTime();
})();
