// The page's test mode in a worker: obuk-capture (obuk-capture.js + .wasm) with the
// arguments the page sends, on the show's data in its own file system. The program runs
// flat out on the worker's thread, so the page's own thread stays free; what it prints
// goes to the page as it comes, and its pictures and sound when it ends.
//
// From the page: {args}. To the page:
//   {type: 'stdout', text}           console text (UTF-8 decoded), as the program writes it
//   {type: 'stderr', line, at}       a line of standard error, `at` on the epoch's clock (ms)
//   {type: 'start', at}              the program starts
//   {type: 'end', status, at, frames: [{name, bytes}], wav, error}   it has ended (wav: bytes
//                                    or null; error: why it stopped when it aborted, or null)
//   {type: 'failed', message}        the module or the data did not load
'use strict';

const DataFiles = ['obuk.dat', 'tsss.xm', 'gosub2.xm', 'greet.xm'];
const FramesFolder = '/frames';
const WavFile = '/obuk.wav';
const BigFile = 1024 * 1024;
const SoundRoom = 48 * 1024 * 1024;

// The worker's clock against the epoch, which the page's clock can be compared with.
function epochNow() {
  return performance.timeOrigin + performance.now();
}

function fetchBytes(name) {
  return fetch(name).then((response) => {
    if (!response.ok) throw new Error(name + ': ' + response.status + ' ' + response.statusText);
    return response.arrayBuffer();
  }).then((bytes) => new Uint8Array(bytes));
}

// Standard output as text: bytes are decoded as a stream, so that a character split
// between two writes comes out whole, and sent at each line's end.
function textWriter() {
  const decoder = new TextDecoder();
  let bytes = [];
  // The last flush, at the end, lets go of a character left incomplete.
  const flush = (last) => {
    const text = decoder.decode(new Uint8Array(bytes), {stream: !last});
    bytes = [];
    if (text) postMessage({type: 'stdout', text: text});
  };
  const write = (code) => {
    if (code === null) return;
    bytes.push(code & 0xFF);
    if (code === 10) flush(false);
  };
  return {write: write, flush: flush};
}

// Standard error as lines, each stamped with the moment it was complete.
function lineWriter() {
  let bytes = [];
  const send = () => {
    postMessage({type: 'stderr', line: new TextDecoder().decode(new Uint8Array(bytes)), at: epochNow()});
    bytes = [];
  };
  const flush = () => {
    if (bytes.length > 0) send();
  };
  const write = (code) => {
    if (code === null) return;
    if (code === 10) send();
    else bytes.push(code & 0xFF);
  };
  return {write: write, flush: flush};
}

// The files the program left: the pictures and the sound.
function results(module) {
  const frames = [];
  const transfer = [];
  const FS = module.FS;
  if (FS.analyzePath(FramesFolder).exists) {
    for (const name of FS.readdir(FramesFolder).sort()) {
      if (!name.endsWith('.png')) continue;
      const bytes = FS.readFile(FramesFolder + '/' + name);
      frames.push({name: name, bytes: bytes});
      transfer.push(bytes.buffer);
    }
  }
  let wav = null;
  if (FS.analyzePath(WavFile).exists) {
    wav = FS.readFile(WavFile);
    transfer.push(wav.buffer);
  }
  return {frames: frames, wav: wav, transfer: transfer};
}

async function run(args) {
  importScripts('obuk-capture.js');
  const stdout = textWriter();
  const stderr = lineWriter();
  let module = null;
  let ended = false;
  const end = (status, error) => {
    if (ended) return;
    ended = true;
    const at = epochNow();
    stdout.flush(true);
    stderr.flush();
    let files = {frames: [], wav: null, transfer: []};
    try {
      if (module) files = results(module);
    } catch (e) {
      postMessage({type: 'stderr', line: 'obuk: the results cannot be read: ' + e, at: epochNow()});
    }
    postMessage({type: 'end', status: status, at: at, frames: files.frames, wav: files.wav, error: error || null},
                files.transfer);
  };
  const data = Promise.all(DataFiles.map(fetchBytes));
  module = await createObukCapture({
    stdout: stdout.write,
    stderr: stderr.write,
    onExit: (status) => end(status),
    onAbort: (what) => {
      postMessage({type: 'stderr', line: 'obuk: the program stopped: ' + what, at: epochNow()});
      end(-1, String(what));
    },
  });
  // Files grow by doubling rather than by an eighth at a time with a copy each time, and
  // a file that passes a megabyte (only the sound does: it is written under a temporary
  // name and renamed at the end) gets room for the whole show's sound (about 41 MB) at
  // once: a copy of tens of megabytes would otherwise stall the part that happens to be
  // playing, which the page's frame times would count against that part.
  const memfs = module.MEMFS;
  const expand = memfs.expandFileStorage;
  memfs.expandFileStorage = function (node, capacity) {
    const have = node.contents ? node.contents.length : 0;
    if (capacity <= have) return expand.call(this, node, capacity);
    const room = capacity > BigFile && have < SoundRoom ? SoundRoom : 0;
    return expand.call(this, node, Math.max(capacity, 2 * have, room));
  };
  module.FS.mkdir('/data');
  const files = await data;
  DataFiles.forEach((name, i) => module.FS.writeFile('/data/' + name, files[i]));
  module.FS.chdir('/data');
  postMessage({type: 'start', at: epochNow()});
  // The program's exit (its main returning included) ends the run through onExit.
  module.callMain(args);
}

onmessage = (event) => {
  run(event.data.args).catch((e) => postMessage({type: 'failed', message: e && e.message ? e.message : String(e)}));
};
