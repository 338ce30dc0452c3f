// The session's desktop in the browser: draws the state the desktop sends, keeps each HTML dialog
// in a sandboxed frame of its own, and sends back what the person does. Every text of the session
// is set as text, never as markup.
'use strict';
(() => {
  const screenEl = document.getElementById('screen');
  const desktopEl = document.getElementById('desktop');
  const overlaysEl = document.getElementById('overlays');
  const tasksEl = document.getElementById('tasks');
  const trayEl = document.getElementById('tray');
  const linksEl = document.getElementById('links');
  const linkListEl = document.getElementById('link-list');
  const connectionEl = document.getElementById('connection');
  const CONNECTING = connectionEl.textContent;
  const ENDED = 'The session has ended.';
  const ENDED_DETAIL = 'This tab shows the session again when its desktop starts.';
  // The desktop's close when it ends on purpose (the other side's words for it).
  const GOODBYE = { code: 1001, reason: 'the session\'s desktop ended' };
  // A connection lost is tried again a few times at once; when nothing answers, the session has
  // ended, and the tab keeps asking, less often, for a desktop of the session to come back.
  const RETRY_MS = 1000;
  const TRIES_BEFORE_ENDED = 3;
  const ENDED_RETRY_MS = 2000;

  const BUTTON_TEXTS = { ok: 'OK', cancel: 'Cancel', abort: 'Abort', retry: 'Retry', ignore: 'Ignore', yes: 'Yes', no: 'No' };
  const KIND_MARKS = { information: 'i', info: 'i', question: '?', warning: '!', error: '\u00d7' };
  const BALLOON_GAP = 10;  // between balloons, and between a balloon and a window below it
  const FRAME_EVENTS = new Set(['click', 'dblclick', 'focusin', 'focusout', 'keydown', 'keyup', 'mousedown', 'mouseup', 'contextmenu']);

  let state = null;
  let socket = null;
  let token = null;
  let failedTries = 0;
  let ended = false;
  let retryTimer = 0;
  let scale = 1;
  let iconBase = '';             // the icons' images' address, given once the token is shown
  const windowEls = new Map();   // window id -> element
  const taskEls = new Map();
  const iconEls = new Map();
  const dialogs = new Map();     // window id -> { frame, seq, patches, ready, queue, iframe }
  const balloons = new Map();    // icon id -> { key, el, timer }
  let tooltipEl = null;

  function el(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  }

  function send(action) {
    if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(action));
  }

  // Pointer position in the session's screen coordinates.
  function screenPoint(ev) {
    const r = screenEl.getBoundingClientRect();
    return { x: Math.round((ev.clientX - r.left) / scale), y: Math.round((ev.clientY - r.top) / scale) };
  }

  // The session's token comes in the address's fragment, which the browser sends to no server. The
  // tab keeps it in its session storage, which belongs to this origin (scheme, host and port: no
  // other server of this computer reads it) and lasts across reloads, and the address bar loses it.
  function takeToken() {
    const given = /^#token=([0-9a-f]{32})$/.exec(location.hash);
    if (given) {
      sessionStorage.setItem('token', given[1]);
      history.replaceState(null, '', location.pathname);
    }
    return sessionStorage.getItem('token');
  }

  function notice(text, detail, kind) {
    connectionEl.textContent = text;
    if (detail) connectionEl.append(el('div', 'detail', detail));
    connectionEl.className = kind || '';
    connectionEl.hidden = false;
  }

  function refused(text) {
    notice(text, null, 'refused');
  }

  function hex(bytes) {
    return Array.from(bytes, b => b.toString(16).padStart(2, '0')).join('');
  }

  // Whether the server that answered holds this tab's token: it signed the tab's random challenge
  // with it (HMAC-SHA-256). Another program may listen on the port while no desktop does; it learns
  // nothing of the token from the tab. The browser's own check compares in constant time.
  async function provesToken(challenge, proof) {
    if (!/^[0-9a-f]{64}$/.test(proof)) return false;
    const text = new TextEncoder();
    const key = await crypto.subtle.importKey('raw', text.encode(token), { name: 'HMAC', hash: 'SHA-256' }, false, ['verify']);
    const signature = new Uint8Array(proof.match(/../g).map(pair => parseInt(pair, 16)));
    return crypto.subtle.verify('HMAC', key, signature, text.encode(challenge));
  }

  function connectLater(delay) {
    clearTimeout(retryTimer);
    retryTimer = setTimeout(connect, delay);
  }

  // What the session showed goes with it: its windows, icons, tooltips, balloons, boxes and menus.
  function endSession() {
    ended = true;
    state = null;
    for (const id of [...dialogs.keys()]) closeDialog(id);
    chooserPicks.clear();
    hideTooltip();
    render();
    notice(ENDED, ENDED_DETAIL, 'ended');
  }

  function connect() {
    clearTimeout(retryTimer);
    const opened = new WebSocket('ws://' + location.host + '/ws');
    const challenge = hex(crypto.getRandomValues(new Uint8Array(16)));
    let joined = false;
    let tokenShown = false;  // what answered proved it holds the token, and the tab showed it
    let otherKey = false;    // what answered holds another token than this tab's
    socket = opened;
    opened.onopen = () => opened.send(JSON.stringify({ challenge }));
    opened.onmessage = ev => {
      let message;
      try { message = JSON.parse(ev.data); } catch (e) { return; }
      if (joined) {
        receive(message);
      } else if (!tokenShown && message.type === 'proof' && typeof message.proof === 'string') {
        provesToken(challenge, message.proof).then(proven => {
          if (opened.readyState !== WebSocket.OPEN) return;
          otherKey = !proven;
          tokenShown = proven;
          if (proven) opened.send(JSON.stringify({ token }));
          else opened.close();
        }, () => opened.close());
      } else if (!tokenShown || message.type !== 'access') {
        // The desktop says nothing before its proof, and gives access only for the token: what
        // answered otherwise is another program, and the tab shows nothing it sends.
        otherKey = true;
        opened.close();
      } else {
        joined = true;
        ended = false;
        failedTries = 0;
        connectionEl.hidden = true;
        receive(message);
      }
    };
    opened.onclose = ev => {
      if (opened !== socket) return;  // a newer connection took its place
      // The token is not the session's (its desktop started again with a new address): after a
      // policy refusal the tab stops trying; where the tab did not show its token it keeps asking,
      // as what answered may be another program that holds the port for a while.
      if (ev.code === 1008 || otherKey) {
        endSession();
        refused('This tab\'s key is not the session\'s: open the address the desktop gives now.');
        if (otherKey) connectLater(ENDED_RETRY_MS);
        return;
      }
      const goodbye = ev.code === GOODBYE.code && ev.reason === GOODBYE.reason;
      if (goodbye || ended || ++failedTries >= TRIES_BEFORE_ENDED) {
        if (!ended) endSession();
        connectLater(ENDED_RETRY_MS);
        return;
      }
      notice(CONNECTING);
      // The desktop sends everything again to the next connection.
      for (const id of [...dialogs.keys()]) closeDialog(id);
      connectLater(RETRY_MS);
    };
  }

  function receive(m) {
    if (m.type === 'access' && typeof m.icons === 'string' && /^\/icon\/[0-9a-f]{32}\/$/.test(m.icons)) {
      iconBase = m.icons;
    } else if (m.type === 'state' && m.state && typeof m.state === 'object') {
      state = m.state;
      render();
    } else if (m.type === 'dialog.document') {
      openDialog(m);
    } else if (m.type === 'dialog.patch' && Array.isArray(m.patches)) {
      toDialog(m.window, { type: 'patch', seq: m.seq, patches: m.patches });
    } else if (m.type === 'dialog.echo' && Number.isInteger(m.seq)) {
      echoToDialog(m.window, m.seq);
    } else if (m.type === 'dialog.values' && Array.isArray(m.values)) {
      toDialog(m.window, { type: 'values', values: m.values });
    } else if (m.type === 'result' && m.result && m.result.error) {
      console.warn(m.action + ': ' + m.result.error);
    }
  }

  // Keeps one element per item of `items` in `map` (by key), in the items' order.
  function sync(container, map, items, keyOf, create, update) {
    const seen = new Set();
    for (const item of items) {
      const key = keyOf(item);
      seen.add(key);
      let e = map.get(key);
      if (!e) {
        e = create(item);
        map.set(key, e);
        container.appendChild(e);
      }
      e.vqItem = item;
      update(e, item);
    }
    for (const [key, e] of map) {
      if (!seen.has(key)) { e.remove(); map.delete(key); }
    }
  }

  function list(name) { return state && Array.isArray(state[name]) ? state[name] : []; }

  function fit() {
    const width = (state && state.screen && state.screen.width) || 1280;
    const height = (state && state.screen && state.screen.height) || 800;
    scale = Math.min(window.innerWidth / width, window.innerHeight / height);
    screenEl.style.width = width + 'px';
    screenEl.style.height = height + 'px';
    // Zoom rather than a transform: it scales layout, so frames and pointer positions agree with it.
    screenEl.style.zoom = String(scale);
    screenEl.style.left = Math.max(0, (window.innerWidth - width * scale) / 2 / scale) + 'px';
  }

  function render() {
    fit();
    const shown = list('windows').filter(w => w.visible).sort((a, b) => (a.z || 0) - (b.z || 0));
    sync(desktopEl, windowEls, shown, w => w.id, createWindow, updateWindow);
    sync(tasksEl, taskEls, shown, w => w.id, createTask, (e, w) => {
      e.textContent = w.title || w.className || '';
      e.classList.toggle('active', w.id === state.foreground);
    });
    sync(trayEl, iconEls, list('icons'), i => i.id, createIcon, updateIcon);
    // An icon that went away under the pointer never hears the pointer leave.
    if (tooltipEl && !tooltipEl.vqIcon.isConnected) hideTooltip();
    renderBalloons();
    renderOverlays();
    renderLinks();
  }

  function createWindow(w) {
    const e = el('div', 'window');
    const client = el('div', 'client');
    e.append(client);
    e.addEventListener('mousedown', () => {
      if (state.foreground !== e.vqItem.id) send({ action: 'window.activate', window: e.vqItem.id });
    });
    const dialog = dialogs.get(w.id);
    if (dialog) attachFrame(w.id, dialog, client);
    else client.append(el('div', 'empty'));
    return e;
  }

  // A title bar only for a window whose style asks for one, as Windows draws it: a page that heads
  // itself (its own title and close button) is shown just as it is.
  function createCaption(e) {
    const caption = el('div', 'caption');
    const title = el('span', 'title');
    const close = el('button', 'close', '\u00d7');
    close.title = 'Close';
    close.addEventListener('click', ev => {
      ev.stopPropagation();
      // A browser never hands Alt+F4 to a page: the close button stands for it.
      send({ action: 'window.close', window: e.vqItem.id });
    });
    caption.append(title, close);
    return caption;
  }

  function updateWindow(e, w) {
    e.style.left = w.x + 'px';
    e.style.top = w.y + 'px';
    e.style.width = w.width + 'px';
    e.style.height = w.height + 'px';
    e.style.zIndex = String(10 + (Number(w.z) || 0));
    e.classList.toggle('foreground', w.id === state.foreground);
    let caption = e.querySelector(':scope > .caption');
    if (w.caption && !caption) e.prepend(caption = createCaption(e));
    if (!w.caption && caption) { caption.remove(); caption = null; }
    if (caption) caption.querySelector('.title').textContent = w.title || '';
    // Named for assistive technology (and found so) with or without a title bar.
    e.setAttribute('aria-label', w.title || '');
    e.dataset.window = w.id;
  }

  function createTask() {
    const e = el('button', 'task');
    e.addEventListener('click', () => send({ action: 'window.activate', window: e.vqItem.id }));
    return e;
  }

  function createIcon() {
    const e = el('div', 'trayicon');
    const img = el('img');
    img.alt = '';
    img.draggable = false;
    e.append(img);
    e.addEventListener('mouseenter', () => showTooltip(e));
    e.addEventListener('mouseleave', hideTooltip);
    e.addEventListener('click', ev => send(Object.assign({ action: 'icon.click', icon: e.vqItem.id }, screenPoint(ev))));
    e.addEventListener('dblclick', ev => send(Object.assign({ action: 'icon.doubleclick', icon: e.vqItem.id }, screenPoint(ev))));
    e.addEventListener('contextmenu', ev => {
      ev.preventDefault();
      hideTooltip();
      send(Object.assign({ action: 'icon.rightclick', icon: e.vqItem.id }, screenPoint(ev)));
    });
    return e;
  }

  function updateIcon(e, icon) {
    const img = e.firstChild;
    const image = typeof icon.image === 'string' ? /^icon\/([0-9]+)$/.exec(icon.image) : null;
    const source = image && iconBase ? iconBase + image[1] : '';
    if (img.getAttribute('src') !== source) {
      if (source) img.setAttribute('src', source); else img.removeAttribute('src');
    }
    e.dataset.icon = icon.id;
    e.setAttribute('aria-label', icon.tooltip || '');
    if (tooltipEl && tooltipEl.vqIcon === e) tooltipEl.textContent = icon.tooltip || '';
  }

  function showTooltip(iconEl) {
    hideTooltip();
    const text = iconEl.vqItem.tooltip;
    if (!text) return;
    tooltipEl = el('div', 'tooltip', text);
    tooltipEl.vqIcon = iconEl;
    overlaysEl.append(tooltipEl);
    const screenRect = screenEl.getBoundingClientRect();
    const r = iconEl.getBoundingClientRect();
    const width = tooltipEl.offsetWidth;
    const screenWidth = screenEl.offsetWidth;
    const left = Math.min((r.left - screenRect.left) / scale, screenWidth - width - 6);
    tooltipEl.style.left = Math.max(6, left) + 'px';
    tooltipEl.style.bottom = '8px';
  }

  function hideTooltip() {
    if (tooltipEl) { tooltipEl.remove(); tooltipEl = null; }
  }

  function kindMark(kind) {
    const mark = KIND_MARKS[kind];
    return mark ? el('div', 'kind ' + kind, mark) : null;
  }

  // The lowest place (its distance from the work area's bottom) at or above `bottom` where a balloon
  // of this height, at the right edge, lies clear of every shown window: a toast or an alert in the
  // corner never hides it. Where no such place is left on the screen it keeps `bottom`, drawn above
  // the windows (its z-order), so it is never hidden either way.
  function clearOfWindows(bottom, balloonEl) {
    const area = overlaysEl.getBoundingClientRect();
    const height = area.height / scale;
    const box = balloonEl.getBoundingClientRect();
    const left = (box.left - area.left) / scale;
    const right = (box.right - area.left) / scale;
    const tall = box.height / scale;
    const shown = list('windows').filter(w => w.visible);
    let place = bottom;
    for (let moved = true; moved;) {
      moved = false;
      const top = height - place - tall;
      for (const w of shown) {
        const overlaps = w.x < right && w.x + w.width > left && w.y < height - place && w.y + w.height > top;
        if (overlaps) { place = height - w.y + BALLOON_GAP; moved = true; }
      }
      if (height - place - tall < 0) return bottom;
    }
    return place;
  }

  function renderBalloons() {
    const seen = new Set();
    let bottom = 40;  // above the icons' tooltips
    for (const icon of list('icons')) {
      const b = icon.balloon;
      if (!b || typeof b !== 'object') continue;
      seen.add(icon.id);
      const key = JSON.stringify(b);
      let entry = balloons.get(icon.id);
      if (!entry || entry.key !== key) {
        if (entry) { clearTimeout(entry.timer); entry.el.remove(); }
        entry = { key, el: createBalloon(icon.id, b), timer: 0 };
        const timeout = Number(b.timeoutMs);
        if (timeout > 0) entry.timer = setTimeout(() => send({ action: 'balloon.timeout', icon: icon.id }), timeout);
        balloons.set(icon.id, entry);
        overlaysEl.append(entry.el);
      }
      entry.el.style.bottom = bottom + 'px';
      bottom = clearOfWindows(bottom, entry.el);
      entry.el.style.bottom = bottom + 'px';
      bottom += entry.el.offsetHeight + BALLOON_GAP;
    }
    for (const [id, entry] of balloons) {
      if (!seen.has(id)) { clearTimeout(entry.timer); entry.el.remove(); balloons.delete(id); }
    }
  }

  function createBalloon(iconId, b) {
    const kind = ['info', 'warning', 'error'].includes(b.kind) ? b.kind : 'none';
    const e = el('div', 'balloon ' + kind);
    e.dataset.icon = iconId;
    const mark = kindMark(kind);
    if (mark) e.append(mark);
    const body = el('div', 'body');
    body.append(el('div', 'btitle', b.title || ''), el('div', 'btext', b.text || ''));
    const dismiss = el('button', 'dismiss', '\u00d7');
    dismiss.title = 'Close';
    dismiss.addEventListener('click', ev => {
      ev.stopPropagation();
      send({ action: 'balloon.timeout', icon: iconId });
    });
    e.append(body, dismiss);
    e.addEventListener('click', () => send({ action: 'balloon.click', icon: iconId }));
    return e;
  }

  // Message boxes, choosers and menus hold nothing of their own: each is drawn anew when what it
  // shows changes (its own fields, or the place of the window it is centred on), and is otherwise
  // left as it is while the rest of the session changes. A button drawn anew between the press and
  // the release of the pointer would lose the click (the two land on different elements), and an
  // icon's animation or a toast's time-out changes the session many times a second.
  const overlayEls = new Map();  // 'kind:id' -> { look, el }

  function renderOverlays() {
    const wanted = [];
    for (const chooser of list('choosers')) wanted.push(['chooser', chooser, createChooser]);
    for (const box of list('boxes')) wanted.push(['box', box, createBox]);
    for (const menu of list('menus')) wanted.push(['menu', menu, createMenu]);
    const seen = new Set();
    for (const [kind, item, create] of wanted) {
      const key = kind + ':' + item.id;
      const owner = list('windows').find(w => w.id === item.owner && w.visible);
      const look = JSON.stringify([item, owner ? [owner.x, owner.y, owner.width, owner.height] : null]);
      seen.add(key);
      const kept = overlayEls.get(key);
      if (kept && kept.look === look) continue;
      if (kept) kept.el.remove();
      overlayEls.set(key, { look, el: create(item) });
    }
    for (const [key, entry] of overlayEls) {
      if (!seen.has(key)) { entry.el.remove(); overlayEls.delete(key); }
    }
  }

  function createBox(box) {
    const e = el('div', 'box');
    e.dataset.box = String(box.id);
    const caption = el('div', 'caption');
    caption.append(el('span', 'title', box.caption || ''));
    const message = el('div', 'message');
    const mark = kindMark(box.icon);
    if (mark) message.append(mark);
    message.append(el('div', 'text', box.text || ''));
    const buttons = el('div', 'buttons');
    (Array.isArray(box.buttons) ? box.buttons : []).forEach((name, index) => {
      if (!BUTTON_TEXTS[name]) return;
      const button = el('button', index === box.defaultButton ? 'default' : '', BUTTON_TEXTS[name]);
      button.dataset.button = name;
      button.addEventListener('click', () => send({ action: 'box.answer', box: box.id, button: name }));
      buttons.append(button);
    });
    e.append(caption, message, buttons);
    e.style.zIndex = '1000';
    // Above its owner, centred on it (on the screen when the owner is not shown).
    overlaysEl.append(e);
    const owner = list('windows').find(w => w.id === box.owner && w.visible);
    // Its size pinned as measured, so that placing it does not change how its text wraps.
    e.style.width = e.offsetWidth + 'px';
    const area = owner || { x: 0, y: 0, width: desktopEl.offsetWidth, height: desktopEl.offsetHeight };
    const left = area.x + (area.width - e.offsetWidth) / 2;
    const top = area.y + (area.height - e.offsetHeight) / 2;
    e.style.left = Math.max(0, Math.min(left, desktopEl.offsetWidth - e.offsetWidth)) + 'px';
    e.style.top = Math.max(0, Math.min(top, desktopEl.offsetHeight - e.offsetHeight)) + 'px';
    return e;
  }

  // The chooser's own words, in the language of the program that opened it.
  const CHOOSER_TEXTS = {
    en: { title: 'Open', drives: 'Drives', name: 'Name', size: 'Size', kind: 'Files of type', open: 'Open',
          cancel: 'Cancel', empty: 'This folder holds nothing of this type.', up: 'Up one level' },
    de: { title: '\u00d6ffnen', drives: 'Laufwerke', name: 'Name', size: 'Gr\u00f6\u00dfe', kind: 'Dateityp', open: '\u00d6ffnen',
          cancel: 'Abbrechen', empty: 'Dieser Ordner enth\u00e4lt nichts von diesem Typ.', up: 'Eine Ebene h\u00f6her' },
  };
  const chooserPicks = new Map();  // chooser id -> the name picked in its list

  function sizeText(bytes, language) {
    const units = ['B', 'KB', 'MB', 'GB'];
    let value = Number(bytes) || 0;
    let unit = 0;
    while (value >= 1024 && unit < units.length - 1) { value /= 1024; unit++; }
    return value.toLocaleString(language === 'de' ? 'de-DE' : 'en-US', { maximumFractionDigits: unit ? 1 : 0 }) + ' ' + units[unit];
  }

  function createChooser(chooser) {
    const words = CHOOSER_TEXTS[chooser.language] || CHOOSER_TEXTS.en;
    const folder = String(chooser.folder || '');
    const filters = Array.isArray(chooser.filters) ? chooser.filters : [];
    const show = (path, filter) => send({ action: 'chooser.show', chooser: chooser.id, folder: path,
                                          filter: isInteger(filter) ? filter : chooser.filter });
    const choose = name => send({ action: 'chooser.choose', chooser: chooser.id, name });
    const cancel = () => send({ action: 'chooser.cancel', chooser: chooser.id });
    const e = el('div', 'box chooser');
    e.dataset.chooser = String(chooser.id);
    e.tabIndex = -1;
    const caption = el('div', 'caption');
    caption.append(el('span', 'title', chooser.title || words.title));
    // Where it is: the drives, then each folder of the path, each a step back.
    const places = el('div', 'places');
    const drives = el('select', 'drives');
    drives.title = words.drives;
    for (const drive of Array.isArray(chooser.drives) ? chooser.drives : []) {
      const option = el('option', '', drive);
      option.value = drive;
      option.selected = folder.toUpperCase().startsWith(String(drive).toUpperCase());
      drives.append(option);
    }
    drives.addEventListener('change', () => show(drives.value + '\\'));
    const trail = el('div', 'trail');
    const parts = folder.split('\\').filter(Boolean);
    parts.forEach((part, index) => {
      const path = parts.slice(0, index + 1).join('\\') + (index === 0 ? '\\' : '');
      const step = el('button', 'step', index === 0 ? part + '\\' : part);
      step.title = path;
      if (index === parts.length - 1) step.disabled = true;
      step.addEventListener('click', () => show(path));
      if (index > 0) trail.append(el('span', 'separator', '\u203a'));
      trail.append(step);
    });
    const up = el('button', 'up', '\u2191');
    up.title = words.up;
    up.disabled = parts.length <= 1;
    up.addEventListener('click', () => show(parts.length > 2 ? parts.slice(0, -1).join('\\') : parts[0] + '\\'));
    places.append(drives, up, trail);
    // What is in it: folders open with a double click, a file is picked with one and chosen with two.
    const table = el('div', 'entries');
    table.setAttribute('role', 'listbox');
    const head = el('div', 'entry head');
    head.append(el('span', 'name', words.name), el('span', 'size', words.size));
    table.append(head);
    const entries = Array.isArray(chooser.entries) ? chooser.entries : [];
    const openButton = el('button', 'default', words.open);
    const picked = () => chooserPicks.get(chooser.id);
    const refreshPick = () => {
      for (const row of table.querySelectorAll('.entry[data-name]')) row.classList.toggle('picked', row.dataset.name === picked());
      openButton.disabled = !picked();
    };
    for (const entry of entries) {
      const row = el('div', 'entry ' + (entry.folder ? 'folder' : 'file'));
      row.dataset.name = String(entry.name);
      row.setAttribute('role', 'option');
      const name = el('span', 'name');
      name.append(el('span', 'glyph'), el('span', 'label', String(entry.name)));
      name.title = String(entry.name);
      row.append(name, el('span', 'size', entry.folder ? '' : sizeText(entry.size, chooser.language)));
      const inside = (folder.endsWith('\\') ? folder : folder + '\\') + entry.name;
      row.addEventListener('click', () => {
        if (entry.folder) return;
        chooserPicks.set(chooser.id, String(entry.name));
        refreshPick();
      });
      row.addEventListener('dblclick', () => (entry.folder ? show(inside) : choose(String(entry.name))));
      table.append(row);
    }
    if (entries.length === 0) table.append(el('div', 'empty', words.empty));
    if (picked() && !entries.some(entry => !entry.folder && entry.name === picked())) chooserPicks.delete(chooser.id);
    const footer = el('div', 'chooser-footer');
    const kinds = el('select', 'kinds');
    kinds.title = words.kind;
    filters.forEach((filter, index) => {
      const option = el('option', '', String(filter.name || filter.patterns || ''));
      option.value = String(index);
      option.selected = index === chooser.filter;
      kinds.append(option);
    });
    kinds.addEventListener('change', () => show(folder, Number(kinds.value)));
    const kindLabel = el('label', 'kind-label', words.kind);
    const buttons = el('div', 'buttons');
    openButton.addEventListener('click', () => { if (picked()) choose(picked()); });
    const cancelButton = el('button', '', words.cancel);
    cancelButton.addEventListener('click', cancel);
    buttons.append(openButton, cancelButton);
    footer.append(kindLabel, kinds, buttons);
    e.addEventListener('keydown', ev => {
      if (ev.key === 'Escape') { ev.preventDefault(); cancel(); }
      if (ev.key === 'Enter' && picked()) { ev.preventDefault(); choose(picked()); }
    });
    e.append(caption, places, table, footer);
    refreshPick();
    e.style.zIndex = '900';
    overlaysEl.append(e);
    const owner = list('windows').find(w => w.id === chooser.owner && w.visible);
    const area = owner || { x: 0, y: 0, width: desktopEl.offsetWidth, height: desktopEl.offsetHeight };
    const left = area.x + (area.width - e.offsetWidth) / 2;
    const top = area.y + (area.height - e.offsetHeight) / 2;
    e.style.left = Math.max(0, Math.min(left, desktopEl.offsetWidth - e.offsetWidth)) + 'px';
    e.style.top = Math.max(0, Math.min(top, desktopEl.offsetHeight - e.offsetHeight)) + 'px';
    if (!document.activeElement || document.activeElement === document.body) e.focus();
    return e;
  }

  // "&Open" draws O underlined; "&&" is one ampersand; a tab puts the rest at the right.
  function menuText(text) {
    const parts = String(text || '').split('\t');
    const label = el('span', 'label');
    const source = parts[0];
    let plain = '';
    for (let i = 0; i < source.length; ++i) {
      if (source[i] === '&' && i + 1 < source.length) {
        ++i;
        if (source[i] !== '&') {
          label.append(plain);
          plain = '';
          label.append(el('u', '', source[i]));
          continue;
        }
      }
      plain += source[i];
    }
    label.append(plain);
    const out = [label];
    if (parts.length > 1) out.push(el('span', 'accelerator', parts.slice(1).join(' ')));
    return out;
  }

  function menuItems(menu, items) {
    const e = el('div', 'menu');
    for (const item of Array.isArray(items) ? items : []) {
      if (item.separator) { e.append(el('div', 'separator')); continue; }
      const row = el('div', 'item');
      row.classList.toggle('checked', !!item.checked);
      row.classList.toggle('grayed', !!item.grayed);
      row.classList.toggle('default', !!item.default);
      row.append(...menuText(item.text));
      row.dataset.item = String(item.id);
      if (Array.isArray(item.items) && item.items.length > 0) {
        row.classList.add('popup');
        row.append(menuItems(menu, item.items));
      } else if (!item.grayed) {
        row.addEventListener('click', ev => {
          ev.stopPropagation();
          send({ action: 'menu.choose', menu: menu.id, item: item.id });
        });
      }
      e.append(row);
    }
    return e;
  }

  function createMenu(menu) {
    const e = menuItems(menu, menu.items);
    e.dataset.menu = String(menu.id);
    e.style.zIndex = '2000';
    e.addEventListener('mousedown', ev => ev.stopPropagation());
    e.addEventListener('contextmenu', ev => ev.preventDefault());
    overlaysEl.append(e);
    // At the pointer, opening upwards or leftwards where the screen ends, as a shell's menu does.
    const width = e.offsetWidth;
    const height = e.offsetHeight;
    const right = desktopEl.offsetWidth;
    const bottom = desktopEl.offsetHeight;
    const x = Number(menu.x) || 0;
    const y = Number(menu.y) || 0;
    e.style.left = Math.max(0, x + width > right ? x - width : x) + 'px';
    e.style.top = Math.max(0, y + height > bottom ? y - height : y) + 'px';
    return e;
  }

  function dismissMenus() {
    for (const menu of list('menus')) send({ action: 'menu.dismiss', menu: menu.id });
  }

  // The links the person dismissed: the panel stays away until the system opens another.
  let dismissedLinks = '';

  function renderLinks() {
    const links = list('links');
    linksEl.hidden = links.length === 0 || JSON.stringify(links) === dismissedLinks;
    linkListEl.replaceChildren();
    for (const link of links) {
      const item = el('li');
      const url = String(link.url || '');
      const text = link.label || url;
      if (/^https?:\/\//i.test(url)) {
        const a = el('a', '', text);
        a.href = url;
        a.target = '_blank';
        a.rel = 'noopener noreferrer';
        a.title = url;
        item.append(a);
      } else {
        item.append(el('span', '', text));
        item.title = url;
      }
      linkListEl.append(item);
    }
  }

  // HTML dialogs: each in a sandboxed frame from its capability URL. Patches wait until the frame
  // says it is ready (messages sent before its script runs would be lost).
  function openDialog(m) {
    if (typeof m.window !== 'string' || typeof m.frame !== 'string' || !/^\/frame\/[0-9a-f]+\/index\.html$/.test(m.frame)) return;
    closeDialog(m.window);
    const dialog = { frame: m.frame, seq: Number(m.seq), patches: [], ready: false, queue: [], iframe: null };
    dialogs.set(m.window, dialog);
    const windowEl = windowEls.get(m.window);
    if (windowEl) {
      const client = windowEl.querySelector('.client');
      client.replaceChildren();
      attachFrame(m.window, dialog, client);
    }
  }

  // A frame loads the document as first sent: every patch since is applied again once it is ready
  // (a window shown again gets a new frame).
  function attachFrame(windowId, dialog, client) {
    dialog.ready = false;
    dialog.queue = dialog.patches.slice();
    const iframe = el('iframe');
    iframe.setAttribute('sandbox', 'allow-scripts');
    iframe.setAttribute('referrerpolicy', 'no-referrer');
    iframe.title = 'Dialog';
    iframe.src = dialog.frame;
    dialog.iframe = iframe;
    client.append(iframe);
  }

  function closeDialog(windowId) {
    const dialog = dialogs.get(windowId);
    if (!dialog) return;
    if (dialog.iframe) dialog.iframe.remove();
    dialogs.delete(windowId);
  }

  // The host's patches, and the inputs' values another browser sent, in the order they came.
  function toDialog(windowId, message) {
    const dialog = dialogs.get(windowId);
    if (!dialog) return;
    dialog.patches.push(message);
    // A hidden window's frame is gone; the patch waits in the list for the next one.
    if (dialog.ready && dialog.iframe && dialog.iframe.isConnected) dialog.iframe.contentWindow.postMessage(message, '*');
    else dialog.queue.push(message);
  }

  // The host's empty probe: only to a frame that is shown and ready, and never kept for a later
  // frame (it measures the path to the live one).
  function echoToDialog(windowId, seq) {
    const dialog = dialogs.get(windowId);
    if (dialog && dialog.ready && dialog.iframe && dialog.iframe.isConnected) {
      dialog.iframe.contentWindow.postMessage({ type: 'echo', seq }, '*');
    }
  }

  function dialogOfFrame(source) {
    for (const [windowId, dialog] of dialogs) {
      if (dialog.iframe && dialog.iframe.contentWindow === source) return [windowId, dialog];
    }
    return [null, null];
  }

  function isInteger(v) { return Number.isInteger(v); }

  // Takes from a frame's event only the fields the dialog reads, of the kinds it reads.
  function dialogEvent(windowId, m) {
    if (!isInteger(m.node) || !FRAME_EVENTS.has(m.event)) return null;
    const action = { action: 'dialog.event', window: windowId, node: m.node, event: m.event,
      shift: !!m.shift, ctrl: !!m.ctrl, alt: !!m.alt, values: [] };
    if (isInteger(m.key)) action.key = m.key;
    if (Number.isFinite(m.x) && Number.isFinite(m.y)) { action.x = Math.round(m.x); action.y = Math.round(m.y); }
    for (const v of Array.isArray(m.values) ? m.values : []) {
      if (!v || !isInteger(v.node)) continue;
      const value = { node: v.node, value: String(v.value === undefined ? '' : v.value) };
      if (typeof v.checked === 'boolean') value.checked = v.checked;
      if (isInteger(v.selectedIndex)) value.selectedIndex = v.selectedIndex;
      action.values.push(value);
    }
    return action;
  }

  window.addEventListener('message', ev => {
    const [windowId, dialog] = dialogOfFrame(ev.source);
    if (!dialog || !list('windows').some(w => w.id === windowId)) return;
    const m = ev.data;
    if (!m || typeof m !== 'object') return;
    if (m.type === 'ready') {
      dialog.ready = true;
      for (const queued of dialog.queue) dialog.iframe.contentWindow.postMessage(queued, '*');
      dialog.queue = [];
    } else if (m.type === 'ack' && isInteger(m.seq)) {
      send({ action: 'dialog.ack', window: windowId, seq: m.seq });
    } else if (m.type === 'echo' && isInteger(m.seq)) {
      send({ action: 'dialog.echo', window: windowId, seq: m.seq });
    } else if (m.type === 'event') {
      const action = dialogEvent(windowId, m);
      if (action) send(action);
    }
  });

  document.addEventListener('mousedown', ev => {
    if (ev.button === 0 && !ev.target.closest('.menu')) dismissMenus();
  });
  document.getElementById('links-dismiss').addEventListener('click', () => {
    dismissedLinks = JSON.stringify(list('links'));
    linksEl.hidden = true;
  });
  document.addEventListener('keydown', ev => { if (ev.key === 'Escape') dismissMenus(); });
  document.addEventListener('contextmenu', ev => ev.preventDefault());
  window.addEventListener('resize', () => { if (state) fit(); });

  // The address opened again in this tab changes only its fragment: the page stays, and a new token
  // takes the old one's place.
  window.addEventListener('hashchange', () => {
    const given = takeToken();
    if (given === token) return;
    token = given;
    ended = false;
    failedTries = 0;
    if (socket && socket.readyState <= WebSocket.OPEN) socket.close();  // its end connects again
    else connect();
  });

  token = takeToken();
  if (token) connect();
  else refused('This tab has no key to the session: open the address the desktop gives.');
})();
