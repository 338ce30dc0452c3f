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

  const BUTTON_TEXTS = { ok: 'OK', cancel: 'Cancel', abort: 'Abort', retry: 'Retry', ignore: 'Ignore', yes: 'Yes', no: 'No' };
  const KIND_MARKS = { information: 'i', info: 'i', question: '?', warning: '!', error: '\u00d7' };
  const FRAME_EVENTS = new Set(['click', 'dblclick', 'focusin', 'focusout', 'keydown', 'keyup', 'mousedown', 'mouseup', 'contextmenu']);

  let state = null;
  let socket = null;
  let token = null;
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

  function refused(text) {
    connectionEl.textContent = text;
    connectionEl.hidden = false;
  }

  function connect() {
    const opened = new WebSocket('ws://' + location.host + '/ws');
    socket = opened;
    socket.onopen = () => {
      opened.send(JSON.stringify({ token }));
      connectionEl.hidden = true;
    };
    socket.onmessage = ev => {
      let message;
      try { message = JSON.parse(ev.data); } catch (e) { return; }
      receive(message);
    };
    socket.onclose = ev => {
      connectionEl.textContent = CONNECTING;
      connectionEl.hidden = false;
      // The desktop sends everything again to the next connection.
      for (const id of [...dialogs.keys()]) closeDialog(id);
      // A policy refusal: the token is not this session's (its desktop was started again).
      if (ev.code === 1008) refused('This tab\'s key is not the session\'s: open the address the desktop gives now.');
      else setTimeout(connect, 1000);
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
    renderBalloons();
    renderOverlays();
    renderLinks();
  }

  function createWindow(w) {
    const e = el('div', 'window');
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
    const client = el('div', 'client');
    e.append(caption, client);
    e.addEventListener('mousedown', () => {
      if (state.foreground !== e.vqItem.id) send({ action: 'window.activate', window: e.vqItem.id });
    });
    const dialog = dialogs.get(w.id);
    if (dialog) attachFrame(w.id, dialog, client);
    else client.append(el('div', 'empty'));
    return e;
  }

  function updateWindow(e, w) {
    e.style.left = w.x + 'px';
    e.style.top = w.y + 'px';
    e.style.width = w.width + 'px';
    e.style.height = w.height + 'px';
    e.style.zIndex = String(10 + (Number(w.z) || 0));
    e.classList.toggle('foreground', w.id === state.foreground);
    e.querySelector('.title').textContent = w.title || '';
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
      bottom += entry.el.offsetHeight + 10;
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

  // Message boxes and menus are drawn again with every state: they hold nothing of their own.
  function renderOverlays() {
    for (const old of overlaysEl.querySelectorAll('.box, .menu')) old.remove();
    for (const box of list('boxes')) overlaysEl.append(createBox(box));
    for (const menu of list('menus')) overlaysEl.append(createMenu(menu));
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

  function renderLinks() {
    const links = list('links');
    linksEl.hidden = links.length === 0;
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
  document.addEventListener('keydown', ev => { if (ev.key === 'Escape') dismissMenus(); });
  document.addEventListener('contextmenu', ev => ev.preventDefault());
  window.addEventListener('resize', () => { if (state) fit(); });

  // The address opened again in this tab changes only its fragment: the page stays, and a new token
  // takes the old one's place.
  window.addEventListener('hashchange', () => {
    const given = takeToken();
    if (given === token) return;
    token = given;
    if (socket && socket.readyState <= WebSocket.OPEN) socket.close();  // its end connects again
    else connect();
  });

  token = takeToken();
  if (token) connect();
  else refused('This tab has no key to the session: open the address the desktop gives.');
})();
