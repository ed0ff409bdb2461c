// The page around the editor: it keeps the editor's folder in the browser's storage, lets one
// editor at a time run in this origin, draws the frames it is handed on the canvas, turns the
// browser's key events into the keys the editor's keyboard expects, shows its boxes and its end,
// and takes level data from the user's disk and gives the saved levels back.
'use strict';

(function () {
  const folder = '/korel';
  const dataNames = ['Korel.lev', 'Korel.c04', 'Korel.e16'];
  const canvas = document.getElementById('screen');
  // What goes full screen: the canvas stays at a whole-number scale in its middle.
  const stage = document.getElementById('stage');
  const context = canvas.getContext('2d', { alpha: false });
  const status = document.getElementById('status');
  const page = document.body;
  // What the page has shown, for whoever watches it (the tests among them).
  const korel = (window.korel = { frames: 0, lastFrameAt: 0, stores: 0, storeFailures: 0, boxes: [] });

  function say(text, trouble) {
    status.textContent = text;
    status.classList.toggle('trouble', !!trouble);
  }
  function setState(state) {
    page.dataset.state = state;
  }

  // ---- The canvas: at a whole-number scale of 640 x 400, never smoothed ----
  let image = null;
  function fitCanvas() {
    const full = document.fullscreenElement === stage;
    const roomX = full ? screen.width : window.innerWidth - 16;
    const roomY = full ? screen.height : window.innerHeight - 140;
    const scale = Math.max(1, Math.floor(Math.min(roomX / 640, roomY / 400)));
    canvas.style.width = 640 * scale + 'px';
    canvas.style.height = 400 * scale + 'px';
  }
  window.addEventListener('resize', fitCanvas);
  document.addEventListener('fullscreenchange', function () {
    fitCanvas();
    if (document.fullscreenElement !== stage && Module._korel_web_left_full_screen) {
      Module._korel_web_left_full_screen();
    }
  });
  fitCanvas();

  // The end of the run reaches the page as a thrown exit status: it is no fault.
  window.addEventListener('error', function (event) {
    if (event.error && event.error.name === 'ExitStatus') event.preventDefault();
  });

  // ---- What the editor asks of the page ----
  const Module = (window.Module = {
    canvas: canvas,
    thisProgram: folder + '/korel-editor',
    noInitialRun: true,  // the page starts the editor once a journal left behind was dealt with
    print: function (text) { console.log(text); },
    printErr: function (text) {
      console.warn(text);
      if (recoverReport) recoverReport.push(text);
    },
    preRun: [prepareFolder],
    onExit: function (code) { ended(code); },
    onAbort: function (what) {
      setState('ended');
      say('The editor stopped on a fault (' + what + '). Your saved files are kept; reload the page to start again.', true);
    },
  });

  // Only what changed: the band's rows go into the image the canvas was drawn from, and only
  // that rectangle is put on the canvas.
  Module.korelPut = function (pointer, width, height, left, top, bandWidth, bandHeight) {
    if (!image || image.width !== width || image.height !== height) {
      canvas.width = width;
      canvas.height = height;
      image = context.createImageData(width, height);
      fitCanvas();
    }
    const from = HEAPU8;  // the module's view of its memory
    const rowBytes = bandWidth * 4;
    for (let row = 0; row < bandHeight; ++row) {
      const start = pointer + row * rowBytes;
      image.data.set(from.subarray(start, start + rowBytes), ((top + row) * width + left) * 4);
    }
    context.putImageData(image, 0, 0, left, top, bandWidth, bandHeight);
    korel.frames += 1;
    korel.lastFrameAt = performance.now();
    if (korel.frames === 1) {
      korel.firstFrameAt = korel.lastFrameAt;
      setState('running');
      say('');
    }
  };

  // Frames: the page waits on the word the program sets for each, without blocking; then the
  // editor starts, unless a journal an earlier run left waits for the user's choice.
  Module.onRuntimeInitialized = function () {
    if (typeof Atomics.waitAsync === 'function') {
      // Frames and requests (the box, the write-back, the title), each on a word of its own.
      waitOn(Module._korel_web_request_word() >> 2, Module._korel_web_take_requests);
      waitOn(Module._korel_web_frame_word() >> 2, Module._korel_web_draw);
    } else {
      Module._korel_web_present_by_thread();
    }
    if (journalLeft()) {
      setState('journal');
      say('');
    } else {
      Module.callMain([]);
    }
  };
  function waitOn(word, work) {
    (function wait() {
      const waited = Atomics.waitAsync(HEAP32, word, 0);
      const take = function () {
        work();
        wait();
      };
      waited.async ? waited.value.then(take) : take();
    })();
  }

  Module.korelFullScreen = function (mode) {
    if (mode > 0 && document.fullscreenElement !== stage) {
      stage.requestFullscreen().catch(function () {
        Module._korel_web_left_full_screen();
      });
    } else if (mode === 0 && document.fullscreenElement) {
      document.exitFullscreen().catch(function () {});
    }
  };

  Module.korelEndPrompt = function (waiting) {
    page.dataset.endPrompt = waiting ? 'yes' : 'no';
    say(waiting ? 'The editor has finished: press any key to end it.' : '');
  };

  function ended(code) {
    setState('ended');
    page.dataset.exitCode = String(code);
    say('The editor has ended' + (code ? ' (exit code ' + code + ')' : '') +
        '. Your saved files are kept in this browser; reload the page to start it again.', code !== 0);
  }
  Module.korelEnded = ended;

  // The box: a dialog of the page, which stays live meanwhile (the editor waits for the answer;
  // the page's buttons, its downloads among them, still work).
  const box = document.getElementById('box');
  const boxFirst = document.getElementById('box-first');
  const boxSecond = document.getElementById('box-second');
  let boxOpen = false;
  Module.korelBox = function (text, title, buttons) {
    korel.boxes.push({ title: title, text: text, buttons: buttons });
    document.getElementById('box-title').textContent = title;
    document.getElementById('box-text').textContent = text;
    const yesno = buttons === 'yesno';
    boxFirst.textContent = yesno ? 'Yes' : 'OK';
    boxSecond.hidden = !yesno;
    boxOpen = true;
    page.dataset.box = 'open';
    // Above the screen, yet not modal: the page's own controls stay usable meanwhile.
    box.hidden = false;
    boxFirst.focus();
  };
  function answerBox(answer) {
    if (!boxOpen) return;
    boxOpen = false;
    box.hidden = true;
    page.dataset.box = 'closed';
    canvas.focus();
    Module._korel_web_box_answer(answer);
  }
  boxFirst.addEventListener('click', function () { answerBox(1); });
  boxSecond.addEventListener('click', function () { answerBox(0); });
  box.addEventListener('keydown', function (event) {
    if (event.key === 'Escape') answerBox(0);  // a box closed without a choice
  });

  // The write-back of the editor's folder to the browser's storage; a failure is said on the
  // page as well as reported to the editor.
  Module.korelStore = function () {
    FS.syncfs(false, function (error) {
      korel.stores += 1;
      if (error) {
        korel.storeFailures += 1;
        say('The browser did not store the files (' + error + '): the last save is not kept. ' +
            'Download Korel.lev to keep your levels.', true);
      }
      Module._korel_web_stored(error ? 1 : 0);
    });
  };

  // ---- The editor's folder in the browser's storage ----
  function prepareFolder() {
    ENV.KOREL_PROGRAM = folder + '/korel-editor';
    FS.mkdir(folder);
    FS.mount(IDBFS, {}, folder);
    addRunDependency('korel-folder');
    FS.syncfs(true, function (error) {
      if (error) {
        say('The browser refused its storage (' + error + '): nothing would be kept.', true);
        return;  // the editor does not start on files it could not keep
      }
      seedFolder().then(function () {
        offerJournal();
        removeRunDependency('korel-folder');
      }, function (failure) {
        say('The sample data could not be fetched (' + failure + '): open your own with the button below.', true);
        removeRunDependency('korel-folder');
      });
    });
  }

  function exists(path) {
    return !!FS.analyzePath(path).exists;
  }

  // A folder without level data starts with the samples that come with the page.
  function seedFolder() {
    const missing = dataNames.filter(function (name) { return !exists(folder + '/' + name); });
    return Promise.all(missing.map(function (name) {
      return fetch('samples/' + name).then(function (response) {
        if (!response.ok) throw new Error(name + ': ' + response.status);
        return response.arrayBuffer();
      }).then(function (bytes) {
        writeWhole(name, new Uint8Array(bytes));
      });
    })).then(function () {
      if (missing.length) return storeNow();
    });
  }

  // Written beside, then renamed over: the file is never seen half written.
  function writeWhole(name, bytes) {
    const temporary = folder + '/.' + name + '.upload';
    FS.writeFile(temporary, bytes);
    FS.rename(temporary, folder + '/' + name);
  }

  function storeNow() {
    return new Promise(function (resolve, reject) {
      FS.syncfs(false, function (error) { error ? reject(error) : resolve(); });
    });
  }

  // A journal an earlier run left: the edits it holds, offered for recovery (the level tool's
  // `recover`, built into the program) before the editor starts, and for download.
  let recoverReport = null;
  function offerJournal() {
    const journals = FS.readdir(folder).filter(function (name) { return /^Korel\.lev\.unsaved(\.\d+)?$/.test(name); });
    page.dataset.journal = journals.join(' ');
    document.getElementById('journal-names').textContent = journals.join(', ');
    document.getElementById('journal').hidden = journals.length === 0;
  }
  function journalLeft() {
    return exists(folder + '/Korel.lev.unsaved');
  }
  function startAfterJournal() {
    document.getElementById('journal-recover').disabled = true;
    document.getElementById('journal-skip').disabled = true;
    setState('loading');
    Module.callMain([]);
  }
  document.getElementById('journal-recover').addEventListener('click', function () {
    recoverReport = [];
    FS.chdir(folder);
    const code = Module._korel_page_recover();
    const report = recoverReport.join('\n');
    recoverReport = null;
    document.getElementById('journal-report').textContent = report;
    page.dataset.recovered = String(code);
    storeNow().then(function () {
      offerJournal();
      document.getElementById('journal').hidden = false;
      startAfterJournal();
    }, function (error) {
      say('The browser did not store the recovered levels (' + error + ').', true);
    });
  });
  document.getElementById('journal-skip').addEventListener('click', startAfterJournal);
  document.getElementById('journal-download').addEventListener('click', function () {
    (page.dataset.journal || '').split(' ').filter(Boolean).forEach(function (name) {
      if (exists(folder + '/' + name)) giveBack(name);
    });
  });
  // ---- Files from and to the user's disk ----
  function giveBack(name) {
    const bytes = FS.readFile(folder + '/' + name);
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(function () { URL.revokeObjectURL(link.href); }, 10000);
  }
  document.getElementById('download').addEventListener('click', function () {
    if (exists(folder + '/Korel.lev')) giveBack('Korel.lev');
    else say('There is no Korel.lev yet.', true);
  });

  function takeFiles(files) {
    const taken = [];
    const refused = [];
    Promise.all(Array.from(files).map(function (file) {
      const name = dataNames.find(function (n) { return n.toLowerCase() === file.name.toLowerCase(); });
      if (!name) {
        refused.push(file.name);
        return null;
      }
      return file.arrayBuffer().then(function (bytes) {
        writeWhole(name, new Uint8Array(bytes));
        taken.push(name);
      });
    })).then(storeNow).then(function () {
      page.dataset.uploaded = taken.join(' ');
      say((taken.length ? 'Stored ' + taken.join(', ') + ': reload the page for the editor to read it. ' : '') +
          (refused.length ? 'Not level data (only ' + dataNames.join(', ') + '): ' + refused.join(', ') : ''),
          refused.length > 0);
    }, function (error) {
      say('The browser did not store the files (' + error + ').', true);
    });
  }
  document.getElementById('upload').addEventListener('change', function (event) {
    takeFiles(event.target.files);
    event.target.value = '';
  });
  canvas.addEventListener('dragover', function (event) {
    event.preventDefault();
    page.classList.add('dragging');
  });
  canvas.addEventListener('dragleave', function () { page.classList.remove('dragging'); });
  canvas.addEventListener('drop', function (event) {
    event.preventDefault();
    page.classList.remove('dragging');
    takeFiles(event.dataTransfer.files);
  });

  // ---- Keys: each browser key event as the window library reports the same key ----
  const specialKeys = {
    F1: 1, F2: 2, F3: 3, F4: 4, F5: 5, F6: 6, F7: 7, F8: 8, F9: 9, F10: 10, F11: 11, F12: 12,
    ArrowLeft: 100, ArrowUp: 101, ArrowRight: 102, ArrowDown: 103,
    PageUp: 104, PageDown: 105, Home: 106, End: 107, Insert: 108,
  };
  const modifierKeys = { ShiftLeft: 112, ShiftRight: 113, ControlLeft: 114, ControlRight: 115, AltLeft: 116, AltRight: 117 };
  const namedCharacters = { Backspace: 8, Tab: 9, Enter: 13, Escape: 27, Delete: 127 };

  // [kind, value, modifiers]: kind 0 a character, 1 a special key, 2 Pause, 3 Break; null for a
  // key the editor does not know.
  function translate(event) {
    const shift = event.shiftKey ? 1 : 0;
    const ctrl = event.ctrlKey ? 2 : 0;
    const alt = event.altKey ? 4 : 0;
    if (event.code === 'Pause' || event.key === 'Pause' || event.key === 'Cancel') {
      return [event.ctrlKey || event.key === 'Cancel' ? 3 : 2, 0, 0];
    }
    if (event.code in modifierKeys) return [1, modifierKeys[event.code], 0];
    if (event.key in specialKeys) return [1, specialKeys[event.key], 0];
    let character = -1;
    if (event.key in namedCharacters) {
      character = namedCharacters[event.key];
    } else if ((ctrl || alt) && /^Key[A-Z]$/.test(event.code)) {
      // The letter itself, whatever the layout makes of it with Ctrl or Alt.
      character = (shift ? event.code.charCodeAt(3) : event.code.charCodeAt(3) + 32);
    } else if ((ctrl || alt) && /^Digit[0-9]$/.test(event.code) && !shift) {
      character = event.code.charCodeAt(5);
    } else if (event.key.length === 1 && event.key.charCodeAt(0) < 128) {
      character = event.key.charCodeAt(0);
    }
    if (character < 0) return null;
    // Backspace, Enter, Space and 2 come without Ctrl, Tab without Shift or Ctrl: the held
    // modifier keys pick their entries, as with the window.
    let modifiers = shift | ctrl | alt;
    if (character === 8 || character === 13 || character === 32 || character === 50) modifiers &= ~2;
    if (character === 9) modifiers &= ~3;
    return [0, character, modifiers];
  }

  function locksOf(event) {
    if (!event.getModifierState) return -1;
    return (event.getModifierState('CapsLock') ? 1 : 0) | (event.getModifierState('NumLock') ? 2 : 0) |
      (event.getModifierState('ScrollLock') ? 4 : 0);
  }

  function onKey(event, down) {
    const target = event.target;
    if (target && (target.tagName === 'INPUT' || target.tagName === 'BUTTON')) return;
    if (boxOpen || page.dataset.state !== 'running' || !Module._korel_web_key) return;
    const key = translate(event);
    if (!key) return;
    event.preventDefault();
    Module._korel_web_key(key[0], key[1], down, key[2], locksOf(event));
    korel.lastKeyAt = performance.now();
  }
  window.addEventListener('keydown', function (event) { onKey(event, 1); });
  window.addEventListener('keyup', function (event) { onKey(event, 0); });
  // Keys held as the page loses the focus are let go: their releases go elsewhere.
  window.addEventListener('blur', function () { if (Module._korel_web_focus) Module._korel_web_focus(0); });
  window.addEventListener('focus', function () { if (Module._korel_web_focus) Module._korel_web_focus(1); });

  // ---- One editor per origin: the lock is held for the page's life ----
  function start() {
    const script = document.createElement('script');
    // The editor, unless the page names another program built on the same backend.
    script.src = page.dataset.program || 'korel-editor.js';
    script.onerror = function () { say('The editor could not be loaded.', true); };
    document.body.appendChild(script);
    canvas.focus();
  }
  if (!window.crossOriginIsolated) {
    say('This page must be served with the headers Cross-Origin-Opener-Policy: same-origin and ' +
        'Cross-Origin-Embedder-Policy: require-corp (see the README).', true);
    setState('refused');
  } else if (navigator.locks) {
    navigator.locks.request('korel-editor', { ifAvailable: true }, function (lock) {
      if (!lock) {
        setState('refused');
        say('The editor is already open in another tab or window of this browser: use that one ' +
            '(two editors would write over each other\'s levels).', true);
        return null;
      }
      start();
      return new Promise(function () {});  // held until the page goes
    });
  } else {
    start();
  }
})();
