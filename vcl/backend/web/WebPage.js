// The web backend's side in the page (vcl/backend/web): each window an
// element with a canvas, the browser's events queued for WaitEvent in the
// library's terms, and the wait itself. The C++ files call these through
// EM_JS; nothing here decides what the library decides.
var KirpalPage = {
  windows: new Map(),  // id -> {frame, client, canvas, context, title, owner, box, ...}
  queue: [],           // input: [kind, window, x, y, key, shift, repeat, button, touch]
  wake: null,          // resolves the wait in progress
  focus: 0,            // the window the keys go to
  keys: new Map(),     // KeyboardEvent.code -> virtual-key code
  buttons: 0,          // mouse buttons held, as the library's bits
  attached: false,

  // The input kinds and bits, as vcl/backend/Backend.h and vcl/Keys.h
  // number them (WebInput.cpp checks).
  KEY_DOWN: 0, KEY_UP: 1, MOUSE_MOVE: 2, MOUSE_DOWN: 3, MOUSE_UP: 4, MOUSE_LEAVE: 5,
  VIEW_CHANGED: 100,  // not input: the C++ side fits the windows again
  PADS_CHANGED: 101,  // not input: a gamepad came or went, the C++ side reads them now
  // The standard mapping's buttons for PadControl's Left, Right, Up, Down,
  // South and East (vcl/backend/PlayInput.h), in that order.
  PAD_BUTTONS: [14, 15, 12, 13, 0, 1],

  root() {
    const root = document.getElementById('kirpal') || document.body;
    if (getComputedStyle(root).position === 'static') root.style.position = 'relative';
    return root;
  },

  push(event) {
    this.queue.push(event);
    if (this.wake) this.wake();
  },

  // Resolves when input waits, or after ms milliseconds (none: never);
  // 0 gives the page one turn of its event loop, without a timer's delay.
  wait(ms) {
    if (this.queue.length) return Promise.resolve();
    return new Promise(resolve => {
      let timer = null;
      const done = () => {
        if (timer !== null) clearTimeout(timer);
        this.wake = null;
        resolve();
      };
      this.wake = done;
      if (ms === 0) {
        const channel = new MessageChannel();
        channel.port1.onmessage = done;
        channel.port2.postMessage(0);
      } else if (ms > 0) {
        timer = setTimeout(done, ms);
      }
    });
  },

  shiftBits(e) {
    return (e.shiftKey ? 1 : 0) | (e.altKey ? 2 : 0) | (e.ctrlKey ? 4 : 0) | this.buttons;
  },

  onKey(e, kind) {
    const key = this.keys.get(e.code);
    const target = this.windows.get(this.focus);
    if (key === undefined || !target || target.frame.style.display === 'none') return;
    // The page must not scroll on arrows or Space, nor take Enter; the
    // browser's own shortcuts (with Ctrl or Meta) stay the browser's.
    if (!e.ctrlKey && !e.metaKey) e.preventDefault();
    this.push([kind, this.focus, 0, 0, key, this.shiftBits(e), kind === this.KEY_DOWN && e.repeat ? 1 : 0, 0, 0]);
  },

  attach() {
    if (this.attached) return;
    this.attached = true;
    window.addEventListener('keydown', e => this.onKey(e, this.KEY_DOWN));
    window.addEventListener('keyup', e => this.onKey(e, this.KEY_UP));
    // A zoom changes the pixel ratio and the viewport; a move to another
    // screen the ratio alone, which only a resolution query reports.
    window.addEventListener('resize', () => this.viewChanged());
    this.watchResolution();
    // The keys' hint is the gestures' where the pointer is a finger
    // (index.html): a keyboard attached or taken away changes its size.
    matchMedia('(pointer: coarse)').addEventListener('change', () => this.viewChanged());
    // The pads are polled only while there are any: one that comes wakes
    // the program's wait, one that goes is let go of at once.
    window.addEventListener('gamepadconnected', () => this.padsChanged());
    window.addEventListener('gamepaddisconnected', () => this.padsChanged());
  },

  watchResolution() {
    const query = matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener('change', () => {
      this.viewChanged();
      this.watchResolution();
    }, {once: true});
  },

  viewChanged() {
    // One is enough however many come before the program looks.
    if (!this.queue.some(event => event[0] === this.VIEW_CHANGED))
      this.push([this.VIEW_CHANGED, 0, 0, 0, 0, 0, 0, 0, 0]);
  },

  padsChanged() {
    if (!this.queue.some(event => event[0] === this.PADS_CHANGED))
      this.push([this.PADS_CHANGED, 0, 0, 0, 0, 0, 0, 0, 0]);
  },

  // The connected pads of the standard mapping, at most `max`, into HEAP32
  // at `out` as four numbers each: the pad's index, its controls' bits in
  // PAD_BUTTONS' order, the left stick across and down (-32768 to 32767).
  // Returns how many. Other mappings say nothing of where their d-pad is.
  readPads(out, max) {
    const pads = navigator.getGamepads ? navigator.getGamepads() : [];
    const axis = v => Math.max(-32768, Math.min(32767, Math.round((Number(v) || 0) * 32767)));
    let n = 0;
    for (const pad of pads) {
      if (n === max) break;
      if (!pad || !pad.connected || pad.mapping !== 'standard') continue;
      let bits = 0;
      this.PAD_BUTTONS.forEach((b, i) => { if (pad.buttons[b] && pad.buttons[b].pressed) bits |= 1 << i; });
      const at = (out >> 2) + 4 * n++;
      HEAP32[at] = pad.index;
      HEAP32[at + 1] = bits;
      HEAP32[at + 2] = axis(pad.axes[0]);
      HEAP32[at + 3] = axis(pad.axes[1]);
    }
    return n;
  },

  // A finger (or a pen), whose gestures the library reads, not a mouse.
  isTouch(e) {
    return e.pointerType === 'touch' || e.pointerType === 'pen';
  },

  // The pointer in the canvas's device pixels: the C++ side divides by the
  // factor, as every backend does (vcl/backend/Scaling.h).
  pointer(id, canvas, e, kind) {
    const r = canvas.getBoundingClientRect();
    const x = Math.floor((e.clientX - r.left) * canvas.width / r.width);
    const y = Math.floor((e.clientY - r.top) * canvas.height / r.height);
    const button = e.button === 2 ? 1 : e.button === 1 ? 2 : 0;
    this.push([kind, id, x, y, 0, this.shiftBits(e), 0, button, this.isTouch(e) ? 1 : 0]);
  },

  listen(id, canvas) {
    const bit = e => (e.button === 0 ? 8 : e.button === 2 ? 16 : e.button === 1 ? 32 : 0);
    // One finger plays; a second one laid on meanwhile is no gesture of its own.
    const ignored = e => this.isTouch(e) && !e.isPrimary;
    const release = e => {
      if (ignored(e)) return;
      this.buttons &= ~bit(e);
      this.pointer(id, canvas, e, this.MOUSE_UP);
    };
    canvas.addEventListener('pointerdown', e => {
      e.preventDefault();
      if (ignored(e)) return;
      canvas.setPointerCapture(e.pointerId);  // the release comes here, also outside
      this.buttons |= bit(e);
      this.pointer(id, canvas, e, this.MOUSE_DOWN);
    });
    canvas.addEventListener('pointerup', release);
    // The browser took the pointer away: what was pressed is let go.
    canvas.addEventListener('pointercancel', release);
    canvas.addEventListener('pointermove', e => { if (!ignored(e)) this.pointer(id, canvas, e, this.MOUSE_MOVE); });
    canvas.addEventListener('pointerleave', e => {
      if (!ignored(e)) this.push([this.MOUSE_LEAVE, id, 0, 0, 0, 0, 0, 0, 0]);
    });
    canvas.addEventListener('contextmenu', e => e.preventDefault());
    // The game takes its touches whole: touch-action none keeps the page
    // from scrolling and zooming, and these keep browsers that still act on
    // the touch events (a double tap's zoom, a long press's selection and
    // the mouse events made up after a tap) from acting.
    for (const type of ['touchstart', 'touchmove', 'touchend'])
      canvas.addEventListener(type, e => { if (e.cancelable) e.preventDefault(); }, {passive: false});
  },

  newWindow(id, width, height, cssWidth, cssHeight, owner, box, caption, text) {
    const frame = document.createElement('div');
    frame.className = box ? 'kirpal-window kirpal-box' : 'kirpal-window';
    frame.dataset.window = id;
    if (owner) frame.dataset.owner = owner;
    frame.style.display = 'none';
    // A long press on the game selects nothing and opens no callout.
    Object.assign(frame.style, {userSelect: 'none', webkitUserSelect: 'none', webkitTouchCallout: 'none',
      webkitTapHighlightColor: 'transparent', touchAction: 'none'});
    let title = null;
    if (box) {
      // A box is a dialog of the page over its owner, with a title bar of
      // the page's own, since no window manager draws one here.
      frame.setAttribute('role', 'dialog');
      frame.setAttribute('aria-modal', 'true');
      // The outline takes no room: the canvas stays on the page's step.
      Object.assign(frame.style, {position: 'absolute', zIndex: 10 + this.windows.size,
        outline: '1px solid #0a246a', background: '#d4d0c8', boxShadow: '2px 2px 8px rgba(0,0,0,.5)'});
      title = document.createElement('div');
      title.className = 'kirpal-title';
      Object.assign(title.style, {background: '#0a246a', color: '#fff', font: 'bold 15px sans-serif',
        padding: '3px 6px', whiteSpace: 'nowrap', overflow: 'hidden', userSelect: 'none'});
      frame.append(title);
    }
    // The client area holds the room the canvas takes on the page; the
    // canvas, laid out at its device pixels, is scaled into it.
    const client = document.createElement('div');
    client.style.position = 'relative';
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    Object.assign(canvas.style, {display: 'block', position: 'absolute', left: '0', top: '0',
      transformOrigin: '0 0', touchAction: 'none'});
    // What a screen reader reads: a box's text, which the canvas draws.
    canvas.textContent = text;
    client.append(canvas);
    frame.append(client);
    this.root().append(frame);
    const w = {frame, client, canvas, context: canvas.getContext('2d'), title, owner, box, caption: '',
               cssWidth: 0, cssHeight: 0};
    this.windows.set(id, w);
    this.cssSize(w, cssWidth, cssHeight);
    this.listen(id, canvas);
    this.setCaption(id, caption);
  },

  // A new factor gives the canvas a new size (which clears it; the library
  // repaints), a new pixel ratio alone new CSS pixels.
  resize(id, width, height, cssWidth, cssHeight) {
    const w = this.windows.get(id);
    if (!w) return;
    if (w.canvas.width !== width || w.canvas.height !== height) {
      w.canvas.width = width;
      w.canvas.height = height;
    }
    this.cssSize(w, cssWidth, cssHeight);
  },

  // The canvas's CSS size, by a scale of its device-pixel size: the browser
  // keeps lengths in 64ths of a CSS pixel, which cannot hold most sizes at a
  // fractional ratio (2350 device pixels at 3 are 783.33 CSS pixels), and a
  // canvas a hair off its device pixels is resampled; a transform is exact.
  cssSize(w, cssWidth, cssHeight) {
    w.cssWidth = cssWidth;
    w.cssHeight = cssHeight;
    w.client.style.width = cssWidth + 'px';
    w.client.style.height = cssHeight + 'px';
    const c = w.canvas;
    c.style.width = c.width + 'px';
    c.style.height = c.height + 'px';
    c.style.transform = `scale(${cssWidth / c.width}, ${cssHeight / c.height})`;
    // Shrunk below its device pixels (a window too small for the game) it is
    // smoothed; at whole device pixels each is the game's own.
    c.style.imageRendering = cssWidth * (window.devicePixelRatio || 1) < c.width - 0.5 ? 'auto' : 'pixelated';
  },

  // The page's step for edges: the fewest whole CSS pixels that are also
  // whole device pixels (2 at 1.5, 4 at 1.25). An edge between device pixels
  // would blend the canvas's first row and column into the page, and one
  // between CSS pixels the browser moves.
  step(ratio) {
    for (let css = 1; css <= 100; ++css)
      if (Math.abs(css * ratio - Math.round(css * ratio)) < 1e-6) return css;
    return 1;
  },

  // Where the page has a place for the game (#kirpal), the game goes in the
  // middle of the viewport and the keys' hint (#keys) below it, or beside it,
  // where there is room, else out of the way; nothing scrolls. Each edge on
  // a whole device pixel, so that the canvas's pixels are the screen's.
  layout() {
    const root = document.getElementById('kirpal');
    const game = [...this.windows.values()].find(w => !w.box);
    if (!root || !game) return;
    const ratio = window.devicePixelRatio || 1, step = this.step(ratio);
    const snap = v => Math.max(0, Math.floor(v / step) * step);
    const viewW = window.innerWidth, viewH = window.innerHeight;
    const gameW = game.cssWidth, gameH = game.cssHeight;
    const hint = document.getElementById('keys');
    let hintW = 0, hintH = 0, below = false, beside = false;
    const gap = 14;
    if (hint) {
      Object.assign(hint.style, {position: 'absolute', margin: '0', visibility: 'hidden',
        display: '', maxWidth: Math.min(viewW, 36 * 16) + 'px'});
      hintW = hint.offsetWidth;
      hintH = hint.offsetHeight;
      below = viewH - gameH >= hintH + 2 * gap;
      if (!below) {
        hint.style.maxWidth = Math.max(0, viewW - gameW - 3 * gap) + 'px';
        hintW = hint.offsetWidth;
        hintH = hint.offsetHeight;
        beside = viewW - gameW >= hintW + 3 * gap && hintH <= viewH && hintW >= 10 * 16;
      }
    }
    const totalW = beside ? gameW + gap + hintW : gameW;
    const totalH = below ? gameH + gap + hintH : gameH;
    const left = snap((viewW - totalW) / 2), top = snap((viewH - totalH) / 2);
    Object.assign(root.style, {position: 'absolute', left: left + 'px', top: top + 'px'});
    if (!hint) return;
    if (below) {
      Object.assign(hint.style, {left: snap((viewW - hintW) / 2) + 'px', top: snap(top + gameH + gap) + 'px'});
    } else if (beside) {
      Object.assign(hint.style, {left: snap(left + gameW + gap) + 'px', top: snap((viewH - hintH) / 2) + 'px'});
    }
    hint.style.visibility = 'visible';
    hint.style.display = below || beside ? '' : 'none';
  },

  // What a backend leaves when it goes: no windows, no input, no focus.
  reset() {
    for (const id of [...this.windows.keys()]) this.deleteWindow(id);
    this.queue.length = 0;
    this.focus = 0;
    this.buttons = 0;
  },

  deleteWindow(id) {
    const w = this.windows.get(id);
    if (!w) return;
    w.frame.remove();
    this.windows.delete(id);
  },

  setVisible(id, visible, focus) {
    const w = this.windows.get(id);
    if (w) w.frame.style.display = visible ? '' : 'none';
    this.focus = focus;
  },

  // A box is centred over its owner, both in the page's root element.
  placeBox(id) {
    const w = this.windows.get(id), owner = this.windows.get(w ? w.owner : 0);
    if (!w || !owner) return;
    // On the page's step, its title bar too, so that its canvas's pixels
    // are the screen's as the game's are.
    const step = this.step(window.devicePixelRatio || 1);
    const snap = v => Math.floor(v / step) * step;
    if (w.title) {
      w.title.style.height = '';
      w.title.style.boxSizing = 'border-box';
      w.title.style.height = Math.ceil(w.title.getBoundingClientRect().height / step) * step + 'px';
    }
    const o = owner.frame.getBoundingClientRect(), f = w.frame.getBoundingClientRect();
    w.frame.style.left = owner.frame.offsetLeft + snap((o.width - f.width) / 2) + 'px';
    w.frame.style.top = owner.frame.offsetTop + snap((o.height - f.height) / 2) + 'px';
  },

  // The page's window has the page's title; a box its title bar.
  setCaption(id, caption) {
    const w = this.windows.get(id);
    if (!w) return;
    w.caption = caption;
    w.frame.setAttribute('aria-label', caption);
    if (w.title) w.title.textContent = caption;
    else document.title = caption;
  },

  setIcon(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000)
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    let link = document.querySelector('link[rel~="icon"]');
    if (!link) {
      link = document.createElement('link');
      link.rel = 'icon';
      document.head.append(link);
    }
    link.type = 'image/x-icon';
    link.href = 'data:image/x-icon;base64,' + btoa(text);
  },

  put(id, rgba, x, y, width, height) {
    const w = this.windows.get(id);
    if (w) w.context.putImageData(new ImageData(rgba, width, height), x, y);
  },
};
