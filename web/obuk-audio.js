// The show's sound output. The program mixes its music ahead of the audio context's
// clock and places each chunk of frames at the context frame where it is to be heard;
// the output plays what lies at each frame and silence where nothing does.
//
// Loaded twice: as the audio worklet that plays the chunks, and as a page script for
// browsers that offer only the older script processor, which plays them on the page.
'use strict';

class ObukChunkQueue {
  constructor() {
    this.chunks = [];  // {at, left, right}, in the order of `at`
  }

  add(at, left, right) {
    this.chunks.push({at, left, right});
  }

  clear() {
    this.chunks.length = 0;
  }

  // Drops every frame from context frame `from` on.
  cut(from) {
    this.chunks = this.chunks.filter((chunk) => chunk.at < from);
    for (const chunk of this.chunks) {
      if (chunk.at + chunk.left.length > from) {
        chunk.left = chunk.left.subarray(0, from - chunk.at);
        chunk.right = chunk.right.subarray(0, from - chunk.at);
      }
    }
  }

  // Fills `count` frames of both channels from context frame `start` on and returns the
  // largest magnitude it put there.
  fill(left, right, start, count) {
    left.fill(0);
    right.fill(0);
    const end = start + count;
    let done = 0;
    for (const chunk of this.chunks) {
      const chunkEnd = chunk.at + chunk.left.length;
      if (chunkEnd <= start) {
        ++done;
        continue;
      }
      if (chunk.at >= end) break;
      const from = Math.max(start, chunk.at);
      const to = Math.min(end, chunkEnd);
      for (let frame = from; frame < to; ++frame) {
        left[frame - start] = chunk.left[frame - chunk.at];
        right[frame - start] = chunk.right[frame - chunk.at];
      }
    }
    if (done > 0) this.chunks.splice(0, done);
    let peak = 0;
    for (let i = 0; i < count; ++i) peak = Math.max(peak, Math.abs(left[i]), Math.abs(right[i]));
    return peak;
  }
}

if (typeof registerProcessor === 'function') {
  class ObukOutput extends AudioWorkletProcessor {
    constructor() {
      super();
      this.queue = new ObukChunkQueue();
      this.blocks = 0;
      this.peak = 0;
      this.port.onmessage = (event) => {
        const message = event.data;
        if (message.type === 'chunk') this.queue.add(message.at, message.left, message.right);
        else if (message.type === 'cut') this.queue.cut(message.from);
        else if (message.type === 'stop') this.queue.clear();
      };
    }

    process(inputs, outputs) {
      const output = outputs[0];
      const left = output[0];
      const right = output.length > 1 ? output[1] : new Float32Array(left.length);
      this.peak = Math.max(this.peak, this.queue.fill(left, right, currentFrame, left.length));
      // About every 20 ms the page is asked to mix more, even when its timers sleep, and
      // hears how loud the output was.
      if (++this.blocks % 8 === 0) {
        this.port.postMessage({peak: this.peak, frames: 8 * left.length});
        this.peak = 0;
      }
      return true;
    }
  }
  registerProcessor('obuk-output', ObukOutput);
}
