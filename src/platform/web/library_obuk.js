// The web backend's calls into the page (WebInternal.h). The page hands its side to the
// module as Module.obuk: present, textMode, console and audio (null without Web Audio).
// The waits sleep through Asyncify; their wake-ups run as the runtime's own callbacks,
// so that the program's exit in a resumed frame ends quietly.
mergeInto(LibraryManager.library, {
  obuk_present: function(pixels, width, height, kind) {
    Module['obuk'].present(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4), width, height, kind);
  },

  obuk_text_mode: function() {
    Module['obuk'].textMode();
  },

  obuk_console: function(text, length) {
    Module['obuk'].console(UTF8ToString(text, length));
  },

  obuk_wait_frame__deps: ['$Asyncify', '$callUserCallback'],
  obuk_wait_frame: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      var woken = false;
      function wake() {
        if (woken) return;
        woken = true;
        callUserCallback(wakeUp);
      }
      // A hidden tab draws no frames: the show goes on at the pace of the timeout.
      requestAnimationFrame(wake);
      setTimeout(wake, 100);
    });
  },

  obuk_audio_rate: function() {
    var audio = Module['obuk'].audio;
    return audio ? audio.rate : 0;
  },

  obuk_audio_now_frame: function() {
    return Module['obuk'].audio.nowFrame();
  },

  obuk_audio_heard_frame: function() {
    return Module['obuk'].audio.heardFrame();
  },

  obuk_audio_push: function(samples, frames, atFrame) {
    var left = new Float32Array(frames);
    var right = new Float32Array(frames);
    var at = samples >> 1;
    for (var i = 0; i < frames; ++i) {
      left[i] = HEAP16[at + 2 * i] / 32768;
      right[i] = HEAP16[at + 2 * i + 1] / 32768;
    }
    Module['obuk'].audio.push(left, right, atFrame);
  },

  obuk_show_event: function(event, name, value) {
    Module['obuk'].showEvent(event, UTF8ToString(name), value);
  },

  obuk_scene: function(scene) {
    Module['obuk'].scene(scene);
  },

  obuk_music_placed: function(atFrame) {
    var audio = Module['obuk'].audio;
    if (audio) audio.musicPlaced(atFrame);
  },

  obuk_audio_cut: function(atFrame) {
    var audio = Module['obuk'].audio;
    if (audio) audio.cut(atFrame);
  },

  obuk_audio_stop: function() {
    var audio = Module['obuk'].audio;
    if (audio) audio.stop();
  },
});
