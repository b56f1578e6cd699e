// The page around the machine: the picture on the canvas, the sound through an AudioWorklet, the
// keyboard and gamepads as the controllers, the files chosen or dropped, the options, and save states
// in the browser's storage by the cartridge's hash. Scripts and tests drive it through window.wex5200.
'use strict';

(() => {
    const width = 320, height = 240, sampleRate = 21280;
    const frameRate = 1787520 / 29868; // the machine's own: 29,868 cycles of its 1.79 MHz clock
    const maxCatchUp = 4; // frames run at once after a stall; the rest are dropped
    const maxKeptSamples = 10 * 60 * sampleRate; // samples() keeps ten minutes
    const slots = 10;
    const models = ['standard', 'console'], layouts = ['automatic', 'linear', 'halves'];

    const $ = (id) => document.getElementById(id);
    const canvas = $('screen'), context = canvas.getContext('2d');
    const image = context.createImageData(width, height);
    const settings = window.localStorage;

    let M = null; // the WebAssembly module
    let paused = false; // by the player or a script
    let last = null; // the time of the last animation frame
    let owed = 0; // frames due, with a fraction
    let kept = [], keptCount = 0; // samples since samples() was last called
    let frames = 0; // frames run since the last start
    let audio = null, sound = null; // the AudioContext and its worklet node, once made
    let gestured = false; // the player has pressed a key or clicked, so sound may play

    function say(text) {
        $('message').textContent = text;
        if (text) console.log('wex5200: ' + text);
    }

    // --- The machine ---------------------------------------------------------------------------------

    const model = () => models.indexOf($('model').value);
    const layout = () => layouts.indexOf($('layout').value);

    function loadFailure(kind, name, size, status) {
        if (kind === 0 && status === 1)
            return `${name} is not a 5200 BIOS: it is ${size.toLocaleString('en')} bytes long, not 2,048.`;
        if (kind === 1 && status === 4)
            return `${name} is not a cartridge: ${size.toLocaleString('en')} bytes is not 4, 8, 16 or 32 KB.`;
        return `${name} could not be loaded (status ${status}).`;
    }

    // Starts on new bytes for the BIOS (kind 0) or the cartridge (kind 1); null is our own. Returns
    // null, or the message it showed.
    function load(kind, bytes, name) {
        let at = 0;
        if (bytes) {
            at = M._malloc(Math.max(bytes.length, 1));
            M.HEAPU8.set(bytes, at);
        }
        const status = M._wex_load(kind, at, bytes ? bytes.length : 0, model(), layout());
        if (at) M._free(at);
        if (status !== 0) {
            const why = loadFailure(kind, name, bytes ? bytes.length : 0, status);
            say(why);
            return why;
        }
        afterStart();
        say(bytes ? `${name} loaded.` : kind === 0 ? 'Our own BIOS.' : 'Our demo cartridge.');
        return null;
    }

    function restart(why) {
        const status = M._wex_start(model(), layout());
        if (status !== 0) return say(`The machine could not start (status ${status}).`);
        afterStart();
        say(why);
    }

    function afterStart() {
        owed = 0;
        frames = 0;
        takeSamples();
        kept = [];
        keptCount = 0;
        draw();
    }

    function runFrames(n) {
        for (let i = 0; i < n; i++) {
            pollPads();
            M._wex_run_frames(1);
        }
        frames += n;
        return takeSamples();
    }

    // The samples made since the last take, kept for samples() and returned.
    function takeSamples() {
        const count = M._wex_sample_count();
        const taken = M.HEAPU8.slice(M._wex_samples(), M._wex_samples() + count);
        M._wex_clear_samples();
        kept.push(taken);
        keptCount += count;
        while (keptCount - kept[0].length >= maxKeptSamples) keptCount -= kept.shift().length;
        return taken;
    }

    function pixels() {
        const at = M._wex_frame_pixels();
        return new Uint8ClampedArray(M.HEAPU8.buffer, at, width * height * 4);
    }

    function draw() {
        image.data.set(pixels());
        context.putImageData(image, 0, 0);
    }

    // --- Real time -------------------------------------------------------------------------------------

    function tick(now) {
        requestAnimationFrame(tick);
        if (last === null || paused || document.hidden) {
            last = now;
            return;
        }
        owed += ((now - last) / 1000) * frameRate;
        last = now;
        let n = Math.floor(owed);
        owed -= n;
        if (n > maxCatchUp) n = maxCatchUp;
        if (n === 0) return;
        const samples = runFrames(n);
        draw();
        if (sound) {
            const floats = new Float32Array(samples.length);
            for (let i = 0; i < samples.length; i++) floats[i] = (samples[i] - 128) / 128;
            sound.port.postMessage(floats, [floats.buffer]);
        }
    }

    function setPaused(on) {
        paused = on;
        $('pause').textContent = on ? 'Resume' : 'Pause';
        playSound();
    }

    document.addEventListener('visibilitychange', () => {
        last = null; // no catching up on the time away
        playSound();
        console.log('wex5200: ' + (document.hidden ? 'hidden, paused' : 'shown, running'));
    });

    // Browsers let sound start only after a gesture of the player's: the context is made at load and
    // resumed at the first key or click.
    async function makeAudio() {
        try {
            audio = new AudioContext();
            await audio.audioWorklet.addModule('worklet.js');
            sound = new AudioWorkletNode(audio, 'wex5200-sound', { outputChannelCount: [2] });
            sound.connect(audio.destination);
            sound.port.onmessage = () => console.log('wex5200: sound underrun');
            audio.onstatechange = () => console.log('wex5200: sound ' + audio.state);
        } catch (error) {
            audio = sound = null;
            console.log('wex5200: no sound (' + error + ')');
        }
    }
    function playSound() {
        if (!audio) return;
        if (gestured && !paused && !document.hidden) audio.resume();
        else audio.suspend();
    }
    function gesture() {
        gestured = true;
        if (audio && audio.state === 'suspended') playSound();
    }
    window.addEventListener('pointerdown', gesture);

    // --- The keyboard, as the window's default keys -------------------------------------------------

    // By event.code: [controller, keypad key] or [controller, 'up' | 'down' | 'left' | 'right' | 'fire' | 'top'].
    const keyMap = {
        ArrowUp: [0, 'up'], ArrowDown: [0, 'down'], ArrowLeft: [0, 'left'], ArrowRight: [0, 'right'],
        Space: [0, 'fire'], KeyM: [0, 'top'],
        F5: [0, 10], Minus: [0, 10], F6: [0, 11], Equal: [0, 11], F1: [0, 12], F2: [0, 13], Pause: [0, 13], F3: [0, 14],
        KeyE: [1, 'up'], KeyX: [1, 'down'], KeyS: [1, 'left'], KeyD: [1, 'right'], Backspace: [1, 'fire'],
        Delete: [1, 10], Enter: [1, 11], Slash: [1, 12], NumpadMultiply: [1, 13], NumpadSubtract: [1, 14],
    };
    for (let d = 0; d <= 9; d++) keyMap['Digit' + d] = [0, d];
    const directionBits = { up: 1, down: 2, left: 4, right: 8, fire: 16, top: 32 };
    const held = [{ keypad: 0, bits: 0 }, { keypad: 0, bits: 0 }];
    const hotKeys = {
        KeyP: () => setPaused(!paused),
        F9: () => saveState(slot()),
        F10: () => loadState(slot()),
    };

    function sendKeys(c) {
        M._wex_set_keys(c, held[c].keypad, held[c].bits);
    }

    function typing(event) {
        const tag = event.target && event.target.tagName;
        return tag === 'INPUT' || tag === 'SELECT' || tag === 'TEXTAREA';
    }

    window.addEventListener('keydown', (event) => {
        gesture();
        if (!M || typing(event) || event.ctrlKey || event.altKey || event.metaKey) return;
        const hot = hotKeys[event.code], mapped = keyMap[event.code];
        if (!hot && !mapped) return;
        event.preventDefault();
        if (event.repeat) return;
        if (hot) return hot();
        const [c, what] = mapped;
        if (typeof what === 'number') {
            held[c].keypad |= 1 << what;
            M._wex_tap(c, what);
        } else {
            held[c].bits |= directionBits[what];
        }
        sendKeys(c);
    });
    window.addEventListener('keyup', (event) => {
        const mapped = keyMap[event.code];
        if (!M || !mapped) return;
        event.preventDefault();
        const [c, what] = mapped;
        if (typeof what === 'number') held[c].keypad &= ~(1 << what);
        else held[c].bits &= ~directionBits[what];
        sendKeys(c);
    });
    window.addEventListener('blur', () => {
        for (let c = 0; c < 2; c++) {
            held[c] = { keypad: 0, bits: 0 };
            if (M) sendKeys(c);
        }
    });

    // --- Gamepads: the standard mapping's buttons as the RetroPad's, in the libretro core's layout ----

    // Standard button n is RetroPad button padButton[n] (B 0, Y 1, Select 2, Start 3, up 4, down 5,
    // left 6, right 7, A 8, X 9, L 10, R 11, L2 12, R2 13, L3 14, R3 15).
    const padButton = [0, 8, 1, 9, 10, 11, 12, 13, 2, 3, 14, 15, 4, 5, 6, 7];
    const axis = (pad, n) => Math.round(Math.max(-1, Math.min(1, pad.axes[n] || 0)) * 32767);

    function pollPads() {
        const pads = navigator.getGamepads ? Array.from(navigator.getGamepads()).filter((p) => p && p.connected) : [];
        for (let port = 0; port < 2; port++) {
            const pad = pads[port];
            if (!pad) {
                M._wex_set_pad(port, 0, 0, 0, 0, 0);
                continue;
            }
            let buttons = 0;
            pad.buttons.forEach((b, n) => {
                if (n < padButton.length && (b.pressed || b.value > 0.5)) buttons |= 1 << padButton[n];
            });
            M._wex_set_pad(port, buttons, axis(pad, 0), axis(pad, 1), axis(pad, 2), axis(pad, 3));
        }
    }
    window.addEventListener('gamepadconnected', (event) => say(`Gamepad connected: ${event.gamepad.id}`));

    // --- Files -----------------------------------------------------------------------------------------

    async function openFile(file, kind) {
        const bytes = new Uint8Array(await file.arrayBuffer());
        const failed = load(kind, bytes, file.name);
        if (!failed && kind === 0) await store('files', 'bios', bytes);
        return failed;
    }

    $('cart').addEventListener('change', (event) => {
        const file = event.target.files[0];
        event.target.blur();
        if (file) openFile(file, 1);
    });
    $('bios').addEventListener('change', (event) => {
        const file = event.target.files[0];
        event.target.blur();
        if (file) openFile(file, 0);
    });
    $('builtin-bios').addEventListener('click', async () => {
        load(0, null);
        await forget('files', 'bios');
    });
    // A dropped file of 2,048 bytes is a BIOS; any other, a cartridge.
    window.addEventListener('dragover', (event) => {
        event.preventDefault();
        document.body.classList.add('dragging');
    });
    window.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
    window.addEventListener('drop', (event) => {
        event.preventDefault();
        document.body.classList.remove('dragging');
        const file = event.dataTransfer.files[0];
        if (file) openFile(file, file.size === 2048 ? 0 : 1);
    });

    // --- Options ---------------------------------------------------------------------------------------

    for (const [id, names, what] of [['model', models, 'Model'], ['layout', layouts, '16 KB layout']]) {
        const chosen = settings.getItem('wex5200.' + id);
        if (names.includes(chosen)) $(id).value = chosen;
        $(id).addEventListener('change', (event) => {
            settings.setItem('wex5200.' + id, event.target.value);
            event.target.blur();
            restart(`${what}: ${event.target.value}; the game starts again.`);
        });
    }
    $('reset').addEventListener('click', (event) => {
        event.target.blur();
        restart('Started again.');
    });
    $('pause').addEventListener('click', (event) => {
        event.target.blur();
        setPaused(!paused);
    });
    for (let n = 0; n < slots; n++) $('slot').add(new Option(String(n), String(n)));
    const slot = () => Number($('slot').value);
    $('slot').addEventListener('change', (event) => event.target.blur());

    // --- Storage: IndexedDB, save states by cartridge hash and slot, and the chosen BIOS -------------

    let database = null;
    function openDatabase() {
        if (database) return database;
        database = new Promise((resolve, reject) => {
            const request = indexedDB.open('wex5200', 1);
            request.onupgradeneeded = () => {
                request.result.createObjectStore('states');
                request.result.createObjectStore('files');
            };
            request.onsuccess = () => resolve(request.result);
            request.onerror = () => reject(request.error);
        });
        return database;
    }
    async function transact(storeName, mode, act) {
        const db = await openDatabase();
        return new Promise((resolve, reject) => {
            const t = db.transaction(storeName, mode);
            const request = act(t.objectStore(storeName));
            t.oncomplete = () => resolve(request.result);
            t.onerror = () => reject(t.error);
        });
    }
    const store = (s, key, value) => transact(s, 'readwrite', (o) => o.put(value, key));
    const fetchStored = (s, key) => transact(s, 'readonly', (o) => o.get(key));
    const forget = (s, key) => transact(s, 'readwrite', (o) => o.delete(key));

    const hash = () => M.UTF8ToString(M._wex_hash());
    const stateKey = (n) => `${hash()}/${n}`;

    async function saveState(n) {
        const size = M._wex_save_state();
        if (size === 0) return say('The state could not be saved.');
        const bytes = M.HEAPU8.slice(M._wex_state(), M._wex_state() + size);
        try {
            await store('states', stateKey(n), bytes);
        } catch (error) {
            return say(`The state could not be kept (${error}).`);
        }
        say(`State saved in slot ${n}.`);
        return bytes.length;
    }

    async function loadState(n) {
        const bytes = await fetchStored('states', stateKey(n));
        if (!bytes) return say(`No state saved in slot ${n} for this game.`);
        const at = M._malloc(bytes.length);
        M.HEAPU8.set(bytes, at);
        const why = M._wex_load_state(at, bytes.length);
        M._free(at);
        if (why) return say(`State not loaded: ${M.UTF8ToString(why)}.`);
        owed = 0;
        takeSamples();
        draw();
        say(`State loaded from slot ${n}.`);
        return bytes.length;
    }
    $('save').addEventListener('click', (event) => {
        event.target.blur();
        saveState(slot());
    });
    $('load').addEventListener('click', (event) => {
        event.target.blur();
        loadState(slot());
    });

    // --- The picture's size: the largest whole multiple of 320 x 240 that fits -----------------------

    function fit() {
        const fixed = Number(new URLSearchParams(location.search).get('scale'));
        const room = Math.min((window.innerWidth - 8) / width, (window.innerHeight - canvas.offsetTop - 40) / height);
        const scale = fixed >= 1 ? Math.floor(fixed) : Math.max(1, Math.floor(room));
        canvas.style.width = width * scale + 'px';
        canvas.style.height = height * scale + 'px';
    }
    window.addEventListener('resize', fit);

    // --- The scripting interface ------------------------------------------------------------------------

    const api = {
        // Loads a cartridge image (a Uint8Array) and starts it on the BIOS in use; null when it runs,
        // or the message the page shows.
        loadCartridge: (bytes, name = 'The cartridge') => load(1, bytes, name),
        // The BIOS for this and later starts; null for our own.
        loadBios: (bytes, name = 'The BIOS') => load(0, bytes, name),
        // Runs n frames at once, unthrottled, and shows the last.
        runFrames(n) {
            runFrames(n);
            draw();
        },
        // The last frame, 320 x 240 RGBA.
        framePixels: () => new Uint8ClampedArray(pixels()),
        // The 8-bit samples (128 silence) at 21,280 Hz of the frames since the last call.
        samples() {
            takeSamples();
            const all = new Uint8Array(keptCount);
            let at = 0;
            for (const chunk of kept) {
                all.set(chunk, at);
                at += chunk.length;
            }
            kept = [];
            keptCount = 0;
            return all;
        },
        pause: () => setPaused(true),
        resume: () => setPaused(false),
        get paused() {
            return paused;
        },
        // Frames run since the last start, and the sound's state ('suspended' until the first key or
        // click, and while the page is hidden or paused; 'running'; 'none' without Web Audio).
        get frames() {
            return frames;
        },
        get soundState() {
            return audio ? audio.state : 'none';
        },
        saveState,
        loadState,
        hash,
        message: () => $('message').textContent,
    };

    window.wex5200 = api;
    api.ready = (async () => {
        M = await createWex({ print: (line) => console.debug(line) });
        fit();
        let bios = null;
        try {
            bios = await fetchStored('files', 'bios');
        } catch (error) {
            console.log('wex5200: no storage (' + error + ')');
        }
        if (!bios || load(0, bios, 'The BIOS kept from last time')) load(1, null);
        await makeAudio();
        requestAnimationFrame(tick);
        return api;
    })();
})();
