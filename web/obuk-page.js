// The page around the show: the picture at 4:3 with sharp scaling, the console strip,
// the keys, taps, clicks and the wheel, Web Audio and the clock that plays on without
// it, fullscreen and screenshots, and the offline copy. The test mode (?virtual) is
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
  const statusBox = document.getElementById('status');
  const loadingBox = document.getElementById('loading');
  const progressBar = document.getElementById('progress');
  const loadedText = document.getElementById('loaded');
  const againButton = document.getElementById('again');
  const stripButtons = ['fullscreen', 'screenshot'].map((id) => document.getElementById(id));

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
    audio: null,  // the audio context, once there is one
    audioClock: null,  // the show's audio clock: `running` on the context, `blocked`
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

  // A line of the page's own that stays, on the strip only.
  function pageLine(text) {
    if (consoleText && !consoleText.endsWith('\n')) consoleText += '\n';
    consoleText += text + '\n';
    showConsole();
  }

  // The page's one line of what it waits for (a gesture, the sound); empty for none.
  function setStatus(text) {
    statusBox.textContent = text;
    statusBox.hidden = !text;
  }

  // Bytes as the loading bar counts them.
  function megabytes(bytes) {
    return (bytes / 1048576).toFixed(1) + ' MB';
  }

  // What the page fetches, counted as it arrives: the module and the data.
  const loading = {parts: 0, sized: 0, total: 0, done: 0, finished: false};

  function showLoading() {
    const known = loading.sized === loading.parts && loading.total >= loading.done && loading.total > 0;
    loadingBox.hidden = loading.finished;
    progressBar.max = known ? loading.total : 1;
    if (known) progressBar.value = loading.done;
    else progressBar.removeAttribute('value');
    loadedText.textContent = 'loading ' + megabytes(loading.done) + (known ? ' of ' + megabytes(loading.total) : '');
  }

  // A fetched response whose body counts towards the loading bar. A size the server
  // gives for encoded bytes is not the size of what arrives, so it is not taken.
  function counted(response) {
    ++loading.parts;
    const length = Number(response.headers.get('Content-Length'));
    if (length > 0 && !response.headers.get('Content-Encoding')) {
      ++loading.sized;
      loading.total += length;
    }
    showLoading();
    if (!response.body) return response;
    const reader = response.body.getReader();
    const body = new ReadableStream({
      async pull(controller) {
        const {done, value} = await reader.read();
        if (done) {
          controller.close();
          return;
        }
        loading.done += value.length;
        showLoading();
        controller.enqueue(value);
      },
      cancel(reason) {
        return reader.cancel(reason);
      },
    });
    return new Response(body, {status: response.status, statusText: response.statusText, headers: response.headers});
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
    layoutRatio = scale;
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
  let playAgain = null;  // once the show has ended: starts it again
  // Between the gesture and the program's start: the keys pressed meanwhile, which the
  // program finds waiting, as keys pressed at any time wait on the keyboard.
  let keysBeforeStart = null;
  const startEvents = new WeakSet();  // the gestures that started the page

  function onKey(event) {
    if (event.altKey && event.key === 'Enter') {
      event.preventDefault();
      toggleFullscreen();
      return;
    }
    if (event.ctrlKey || event.metaKey || event.altKey || startEvents.has(event)) return;
    if (running || keysBeforeStart) {
      if (KeptKeys.has(event.key)) event.preventDefault();
      for (const code of keyCodes(event)) {
        if (running) running._obuk_key(code);
        else keysBeforeStart.push(code);
      }
      return;
    }
    // The end page: Enter or Space plays again, unless a focused button does its own.
    if (playAgain && !endBox.hidden && (event.key === 'Enter' || event.key === ' ') &&
        !(event.target instanceof HTMLButtonElement)) {
      event.preventDefault();
      playAgain();
    }
  }

  // While the show runs the keys are all its own and the buttons leave Tab alone; at
  // other times Tab reaches them.
  function setRunning(module) {
    running = module;
    for (const button of stripButtons) button.tabIndex = module ? -1 : 0;
    showPointer();
  }

  // ---- taps, clicks and the wheel --------------------------------------------------

  // What the program says the pointer acts on (WebScene in the backend).
  const Scenes = {none: 0, menu: 1, show: 2, prompt: 3};
  const DoubleTapMs = 300;
  const DoubleTapReach = 40;  // CSS pixels between the two taps of a double-tap
  const WheelStep = 50;       // CSS pixels of wheel travel for one entry
  const PointerHideMs = 2000;

  let scene = Scenes.none;
  let pendingTap = null;
  let wheelTravel = 0;
  let pointerTimer = null;
  let soundBlocked = () => false;  // whether a gesture now turns the sound on

  function setScene(value) {
    const wasShow = scene === Scenes.show || scene === Scenes.prompt;
    scene = value;
    if (wasShow !== (scene === Scenes.show || scene === Scenes.prompt)) showPointer();
    document.getElementById('start').hidden = scene !== Scenes.menu;
    document.getElementById('yes').hidden = document.getElementById('no').hidden = scene !== Scenes.prompt;
  }

  // A tap waits for a second one: two make a double-tap (fullscreen), one alone goes to
  // the program, which maps it onto the picture as keys.
  function onPointerUp(event) {
    if (!event.isPrimary || event.button > 0 || event.target.closest('button, #end')) return;
    const box = canvas.getBoundingClientRect();
    const x = (event.clientX - box.left) / box.width;
    const y = (event.clientY - box.top) / box.height;
    const at = performance.now();
    if (pendingTap && at - pendingTap.at < DoubleTapMs &&
        Math.hypot(event.clientX - pendingTap.clientX, event.clientY - pendingTap.clientY) < DoubleTapReach) {
      clearTimeout(pendingTap.timer);
      pendingTap = null;
      toggleFullscreen();
      return;
    }
    // A tap that turns the sound on does only that.
    if (!running || soundBlocked()) return;
    if (pendingTap) {
      clearTimeout(pendingTap.timer);
      pendingTap.send();
    }
    const tap = {at: at, clientX: event.clientX, clientY: event.clientY, timer: 0,
      send: () => { if (running) running._obuk_tap(x, y); }};
    tap.timer = setTimeout(() => {
      pendingTap = null;
      tap.send();
    }, DoubleTapMs);
    pendingTap = tap;
  }

  function onWheel(event) {
    if (!running || scene !== Scenes.menu) return;
    event.preventDefault();
    const scale = event.deltaMode === 1 ? 40 : event.deltaMode === 2 ? 800 : 1;
    const delta = event.deltaY * scale;
    if (Math.sign(delta) !== Math.sign(wheelTravel)) wheelTravel = 0;
    wheelTravel += delta;
    const steps = Math.trunc(wheelTravel / WheelStep);
    if (steps) {
      wheelTravel -= steps * WheelStep;
      running._obuk_wheel(steps);
    }
  }

  // The pointer shows while the page or the menu wait for it; during the show it hides
  // when it rests.
  function showPointer() {
    document.body.classList.remove('pointer-hidden');
    clearTimeout(pointerTimer);
    if (running && (scene === Scenes.show || scene === Scenes.prompt)) {
      pointerTimer = setTimeout(() => document.body.classList.add('pointer-hidden'), PointerHideMs);
    }
  }

  function sendKey(code) {
    if (running) running._obuk_key(code);
  }

  // ---- sound -----------------------------------------------------------------------

  const BlockedLine = 'sound is blocked by the browser: tap or press a key to turn it on';
  const FallbackRate = 48000;
  // The context's clock counts as stopped when it has not moved for this long; a
  // running context moves it every few milliseconds.
  const StallMs = 400;
  // How long the sound may take to start after the gesture before the page says it is
  // blocked.
  const BlockedAfterMs = 1000;

  // The page's sound: an audio context, a node that plays the program's chunks at their
  // context frames (obuk-audio.js), and the show's audio clock.
  //
  // The clock counts frames at the rate the music is mixed at. While the context runs it
  // is the context's own clock plus an offset; while the context does not run (the
  // browser blocked it, suspended it, or there is no device) it follows the wall clock
  // from where it stood, so the show plays on at the music's real pace, silently, as
  // without a sound device on the desktop. When the context runs again, the offset is
  // taken afresh so that the heard frame goes on without a jump, and the chunks already
  // mixed for the coming moments are placed at once: the sound comes back where the
  // music is, in time with the pictures.
  //
  // Made in the gesture's handler, the only place where browsers let a context start;
  // later gestures call `wake`, which resumes it (or makes one, if none could be made).
  function makeSound() {
    const AudioContextClass = window.AudioContext || window.webkitAudioContext;
    const sound = {
      context: null,
      rate: FallbackRate,
      pump: null,
      running: false,   // on the context's clock, with the node joined
      offset: 0,        // clock frame minus context frame while running
      wallFrame: 0,     // otherwise: the clock frame at wallAt
      wallAt: performance.now(),
      since: performance.now(),  // when the clock last changed between the two
      lastContextTime: -1,
      lastContextAt: 0,
      node: null,       // sends a message to the output, once it is joined
      pending: [],      // chunks mixed while not running, for the coming moments
      lastHeard: 0,     // the heard frame last handed out
      wasRunning: false,
      opened: false,    // a context was made once (and set the rate)
      blocked: false,   // the strip says so
      onChange: null,
    };
    obuk.audioClock = sound;

    // Frames of the context as the listener hears them: the output's timestamp carried
    // forward on the page's clock, never later than the context's own clock.
    const contextHeard = () => {
      const context = sound.context;
      let t = context.currentTime - (context.outputLatency || 0) - (context.baseLatency || 0);
      const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
      if (stamp && stamp.contextTime > 0 && stamp.performanceTime > 0) {
        t = stamp.contextTime + Math.max(0, performance.now() - stamp.performanceTime) / 1000;
      }
      return Math.max(0, Math.min(t, context.currentTime)) * sound.rate;
    };
    const wallHeard = (now) => sound.wallFrame + (now - sound.wallAt) * sound.rate / 1000;

    const sendChunk = (chunk) => {
      const at = chunk.at - sound.offset;
      if (at + chunk.left.length <= sound.context.currentTime * sound.rate) return;
      sound.node({type: 'chunk', at: at, left: chunk.left, right: chunk.right}, [chunk.left.buffer, chunk.right.buffer]);
    };

    // Brings the clock's source up to date with the context's state.
    const update = () => {
      const now = performance.now();
      const context = sound.context;
      const usable = context !== null && context.state === 'running' && sound.node !== null;
      // Moving means moved since it was last seen, not merely reported once.
      if (usable && context.currentTime !== sound.lastContextTime) {
        if (sound.lastContextTime >= 0) sound.lastContextAt = now;
        sound.lastContextTime = context.currentTime;
      }
      const moving = usable && now - sound.lastContextAt < StallMs;
      if (sound.running && !moving) {
        // From the frame heard when the context's clock last moved, on the wall clock.
        sound.wallFrame = sound.lastHeard;
        sound.wallAt = usable ? sound.lastContextAt : now;
        sound.running = false;
        sound.since = now;
        if (sound.node) sound.node({type: 'stop'}, []);
      } else if (!sound.running && moving && sound.lastContextAt > sound.since) {
        // Whole frames, so that chunks keep landing on the context's frames.
        sound.offset = Math.round(wallHeard(now) - contextHeard());
        sound.running = true;
        sound.since = now;
        for (const chunk of sound.pending) sendChunk(chunk);
        sound.pending.length = 0;
      }
      const blocked = !sound.running && (now - sound.since > BlockedAfterMs || sound.wasRunning);
      if (sound.running) sound.wasRunning = true;
      if (blocked !== sound.blocked) {
        sound.blocked = blocked;
        if (sound.onChange) sound.onChange();
      }
      return now;
    };

    sound.heardFrame = () => {
      const now = update();
      sound.lastHeard = sound.running ? contextHeard() + sound.offset : wallHeard(now);
      return sound.lastHeard;
    };
    sound.nowFrame = () => {
      const now = update();
      return sound.running ? sound.context.currentTime * sound.rate + sound.offset : wallHeard(now);
    };
    sound.push = (left, right, at) => {
      obuk.sound.mixed += left.length;
      const chunk = {at: at, left: left, right: right};
      if (sound.running) {
        sendChunk(chunk);
        return;
      }
      // Only what is still to come is kept: the lead the program mixes ahead.
      const heard = sound.heardFrame();
      while (sound.pending.length && sound.pending[0].at + sound.pending[0].left.length <= heard) sound.pending.shift();
      sound.pending.push(chunk);
    };
    sound.cut = (from) => {
      const queue = new ObukChunkQueue();
      queue.chunks = sound.pending;
      queue.cut(from);
      sound.pending = queue.chunks;
      if (sound.running) sound.node({type: 'cut', from: from - sound.offset}, []);
    };
    sound.stop = () => {
      sound.pending.length = 0;
      if (sound.node) sound.node({type: 'stop'}, []);
    };
    // The clock frame at which a module's first sample plays: the page keeps it with the
    // module's start event, as a time on the page's clock and a context frame.
    sound.musicPlaced = (at) => {
      const music = obuk.events.filter((e) => e.kind === 'music').pop();
      if (!music) return;
      const now = performance.now();
      music.heardAt = now + (at - sound.heardFrame()) * 1000 / sound.rate;
      music.contextFrame = sound.running ? at - sound.offset : null;
      music.placedAt = now;
    };

    const played = (peak, frames) => {
      obuk.sound.played += frames;
      if (peak > 0) obuk.sound.audible += frames;
      obuk.sound.peak = Math.max(obuk.sound.peak, peak);
      if (sound.pump) sound.pump();
    };

    const open = () => {
      if (!AudioContextClass) return;
      let context;
      try {
        // A context made after the first keeps the rate the music is already mixed at.
        context = new AudioContextClass(sound.context === null && !sound.opened ? {latencyHint: 'interactive'} :
          {latencyHint: 'interactive', sampleRate: sound.rate});
      } catch (e) {
        console.warn('obuk: no audio context:', e);
        return;
      }
      if (!sound.opened) sound.rate = context.sampleRate;
      sound.opened = true;
      sound.context = context;
      sound.node = null;
      sound.lastContextTime = -1;
      obuk.audio = context;
      context.onstatechange = update;
      context.resume().catch((e) => console.warn('obuk: the audio context does not start:', e));
      const join = (node, send) => {
        node.connect(context.destination);
        sound.node = send;
        update();
      };
      // Pages served without a secure context have no audio worklets: the script
      // processor plays the chunks on the page instead.
      const scriptProcessor = () => {
        const queue = new ObukChunkQueue();
        const node = context.createScriptProcessor(2048, 0, 2);
        node.onaudioprocess = (event) => {
          const out = event.outputBuffer;
          played(queue.fill(out.getChannelData(0), out.getChannelData(1), Math.round(event.playbackTime * sound.rate),
            out.length), out.length);
        };
        join(node, (message) => {
          if (message.type === 'chunk') queue.add(message.at, message.left, message.right);
          else if (message.type === 'cut') queue.cut(message.from);
          else queue.clear();
        });
      };
      if (!context.audioWorklet || !window.AudioWorkletNode) {
        scriptProcessor();
        return;
      }
      context.audioWorklet.addModule('obuk-audio.js').then(() => {
        const node = new AudioWorkletNode(context, 'obuk-output',
          {numberOfInputs: 0, numberOfOutputs: 1, outputChannelCount: [2]});
        node.port.onmessage = (event) => played(event.data.peak, event.data.frames);
        join(node, (message, transfer) => node.port.postMessage(message, transfer));
      }).catch((e) => {
        console.warn('obuk: no audio worklet, using a script processor:', e);
        scriptProcessor();
      });
    };

    // Called in every gesture's handler: a context that does not run is asked to.
    sound.wake = () => {
      if (!sound.context || sound.context.state === 'closed') open();
      else if (sound.context.state !== 'running') sound.context.resume().catch(() => {});
    };

    open();
    // The strip's line and the resumption follow the context even while the show
    // does not ask the clock (a text screen waiting for a key).
    setInterval(update, 100);
    return sound;
  }

  // ---- the show's events -----------------------------------------------------------

  const EventKinds = ['start', 'end', 'music', 'sync'];

  function showEvent(kind, name, value) {
    obuk.events.push({kind: EventKinds[kind], name: name, value: value, at: performance.now()});
  }

  // ---- the module ------------------------------------------------------------------

  function fetchFile(name) {
    return fetch(name).then((response) => {
      if (!response.ok) throw new Error(name + ': ' + response.status + ' ' + response.statusText);
      return counted(response);
    });
  }

  function fetchData() {
    return Promise.all(DataFiles.map((name) =>
      fetchFile(name).then((response) => response.arrayBuffer()).then((bytes) => ({name: name, bytes: new Uint8Array(bytes)}))));
  }

  // The program compiled once, for every instance the page makes of it. Streaming
  // needs the server to send the wasm type; otherwise the bytes are compiled whole.
  function compileProgram() {
    return fetchFile('obuk.wasm').then((response) => {
      const streaming = WebAssembly.compileStreaming && /^application\/wasm\b/.test(response.headers.get('Content-Type') || '');
      if (streaming) return WebAssembly.compileStreaming(response);
      return response.arrayBuffer().then((buffer) => WebAssembly.compile(buffer));
    });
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
    showEvent: showEvent, scene: (value) => setScene(value)};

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
      loading.finished = true;
      showLoading();
      return {data: data, compiled: compiled};
    } catch (e) {
      loading.finished = true;
      showLoading();
      setStatus('');
      pageLine('obuk: the page did not load: ' + e.message);
      console.error('obuk: the page did not load: ' + e.message);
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

  // The events that browsers count as a gesture that may start sound. A pointer's
  // press is not one for touch, so the page waits for the release.
  const GestureEvents = ['keydown', 'pointerup', 'touchend', 'click'];
  // Keys that are no gesture: Escape never starts sound, and Tab moves the focus.
  function isGesture(event) {
    return event.type !== 'keydown' ||
        !(event.key === 'Escape' || event.key === 'Tab' || event.ctrlKey || event.metaKey || event.altKey);
  }

  async function realTime() {
    setStatus(StartLine);
    let sound = null;
    let gestured = null;  // resolves at the first gesture
    const gesture = new Promise((resolve) => { gestured = resolve; });
    const showSoundLine = () => setStatus(running && sound && sound.blocked ? BlockedLine : '');
    soundBlocked = () => sound !== null && sound.blocked;
    // Listened for from the first moment: a gesture made while the page loads is kept
    // and the show starts as soon as it has loaded. Every later gesture gives a context
    // that does not run another chance.
    const onGesture = (event) => {
      if (!isGesture(event)) return;
      if (sound) {
        sound.wake();
        return;
      }
      startEvents.add(event);
      if (event.type === 'keydown') event.preventDefault();
      obuk.timing.gesture = performance.now();
      sound = makeSound();
      sound.onChange = showSoundLine;
      pageSide.audio = sound;
      keysBeforeStart = [];
      if (obuk.timing.ready === undefined) setStatus('starting as soon as the page has loaded');
      gestured();
    };
    for (const type of GestureEvents) window.addEventListener(type, onGesture, true);

    const loaded = await load();
    if (!loaded) {
      keysBeforeStart = null;
      return;
    }
    const ended = () => {
      setRunning(null);
      setScene(Scenes.none);
      if (sound) sound.pump = null;
      setStatus('');
    };
    const handlers = {
      stdout: (line) => console.log(line),
      stderr: (line) => console.warn(line),
      exit: (status) => {
        ended();
        obuk.status = status;
        showEnd(stoppedText(status), true);
      },
      abort: (what) => {
        ended();
        obuk.error = String(what);
        obuk.status = -1;
        showEnd('The show has stopped: ' + what, true);
      },
    };
    // The first instance is made before the gesture, so that the show starts at once.
    let prepared = makeModule(loaded.data, loaded.compiled, handlers);
    await prepared;
    obuk.timing.ready = performance.now();
    await gesture;
    const play = async () => {
      endBox.hidden = true;
      const module = await prepared;
      obuk.status = null;
      setRunning(module);
      showSoundLine();
      for (const code of keysBeforeStart || []) module._obuk_key(code);
      keysBeforeStart = null;
      sound.pump = () => { if (running) running._obuk_audio_pump(); };
      module.callMain([]);
    };
    playAgain = () => {
      againButton.blur();
      prepared = makeModule(loaded.data, loaded.compiled, handlers);
      play();
    };
    againButton.onclick = playAgain;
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

  // A window moved to a screen of another pixel density redraws at the new one. Not
  // every browser tells of the change as it happens, so the ratio is also looked at
  // now and then.
  let layoutRatio = 0;
  function checkPixelRatio() {
    if ((window.devicePixelRatio || 1) !== layoutRatio) layout();
  }
  function watchPixelRatio() {
    const query = window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)');
    query.addEventListener('change', () => {
      checkPixelRatio();
      watchPixelRatio();
    }, {once: true});
  }

  // The offline copy: a service worker keeps this build's files. A newer build that
  // is waiting takes over only while nothing has started here, and the page then
  // loads afresh, so that one page never runs on the files of two builds.
  function keepOffline() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    const container = navigator.serviceWorker;
    const hadController = container.controller !== null;
    const idle = () => obuk.timing.gesture === undefined;
    container.addEventListener('controllerchange', () => {
      if (hadController && idle()) location.reload();
    });
    const offer = (worker) => {
      if (hadController && idle()) worker.postMessage('take-over');
    };
    container.register('obuk-sw.js').then((registration) => {
      if (registration.waiting) offer(registration.waiting);
      registration.addEventListener('updatefound', () => {
        const worker = registration.installing;
        if (!worker) return;
        worker.addEventListener('statechange', () => {
          if (worker.state === 'installed') offer(worker);
        });
      });
    }).catch((e) => console.warn('obuk: no offline copy:', e));
  }

  window.addEventListener('resize', layout);
  // The strip grows and shrinks with its lines, and the picture takes what is left.
  if (window.ResizeObserver) new ResizeObserver(() => layout()).observe(screenBox);
  document.addEventListener('fullscreenchange', layout);
  window.addEventListener('keydown', onKey);
  window.addEventListener('pointermove', showPointer);
  screenBox.addEventListener('pointerup', onPointerUp);
  screenBox.addEventListener('wheel', onWheel, {passive: false});
  // The buttons do not keep the focus, so that Enter and Space stay the show's.
  for (const button of document.querySelectorAll('button')) {
    button.addEventListener('mousedown', (event) => event.preventDefault());
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  document.getElementById('screenshot').addEventListener('click', screenshot);
  document.getElementById('start').addEventListener('click', () => sendKey(13));
  document.getElementById('yes').addEventListener('click', () => sendKey(0x79));
  document.getElementById('no').addEventListener('click', () => sendKey(0x6E));
  setRunning(null);
  setScene(Scenes.none);
  layout();
  watchPixelRatio();
  setInterval(checkPixelRatio, 250);
  keepOffline();

  const testMode = location.search.replace(/^\?/, '').split('&').some((part) => /^virtual(=|$)/.test(part));
  if (testMode) virtualTime();
  else realTime();
})();
