// Runs first in every dialog's sandboxed frame (the desktop puts vqParentOrigin and vqContextMenus
// before it): sends
// the dialog what the person does, applies the host's patches, binds the page's handlers, and keeps
// the browser's own behaviour out of a window that would not have it.
'use strict';
(() => {
  const post = message => window.parent.postMessage(message, vqParentOrigin);

  // The frame runs no inline script. The desktop turns each handler of the page that calls the
  // page's own functions with fixed arguments into data (data-vq-onmouseover='[{"call":
  // "MM_swapImage","args":["Remove","","b_remove_f2.png",1]}]'), which is bound here: on an
  // event, the handlers of the target and, for an event that bubbles, of its ancestors run in the
  // order inline handlers would. Only functions that the page's own scripts defined are called:
  // whatever the window had before them (eval, setTimeout, ...) is not the page's.
  const windowBefore = new Set(Object.getOwnPropertyNames(window));
  function pageFunction(name) {
    if (typeof name !== 'string' || windowBefore.has(name) || !Object.prototype.hasOwnProperty.call(window, name)) return null;
    const f = window[name];
    return typeof f === 'function' ? f : null;
  }
  function runHandler(e, kind) {
    let calls;
    try { calls = JSON.parse(e.getAttribute('data-vq-on' + kind)); } catch (error) { return; }
    if (!Array.isArray(calls)) return;
    for (const c of calls) {
      const f = c && pageFunction(c.call);
      if (!f || !Array.isArray(c.args)) continue;
      f.apply(e, c.args.map(a => (a !== null && typeof a === 'object' && a.this === true) ? e : a));
    }
  }
  const HANDLED_EVENTS = ['abort', 'blur', 'change', 'click', 'contextmenu', 'dblclick', 'error', 'focus', 'focusin',
    'focusout', 'input', 'keydown', 'keypress', 'keyup', 'load', 'mousedown', 'mouseenter', 'mouseleave', 'mousemove',
    'mouseout', 'mouseover', 'mouseup', 'resize', 'scroll', 'select', 'wheel'];
  // On the document, which every element's event passes (a load event does not reach the window).
  for (const kind of HANDLED_EVENTS) {
    document.addEventListener(kind, ev => {
      const elements = ev.bubbles ? ev.composedPath().filter(n => n.nodeType === 1) : [ev.target].filter(n => n.nodeType === 1);
      for (const e of elements) {
        if (!e.hasAttribute('data-vq-on' + kind)) continue;
        try { runHandler(e, kind); } catch (error) { console.error(error); }  // as an inline handler's: the others run
      }
    }, true);
  }

  function nodeOf(target) {
    for (let e = target; e && e.nodeType === 1; e = e.parentElement) {
      const node = e.getAttribute('data-vq-node');
      if (node !== null && /^[0-9]+$/.test(node)) return Number(node);
    }
    return null;
  }

  function element(node) {
    return Number.isInteger(node) ? document.querySelector('[data-vq-node="' + node + '"]') : null;
  }

  function inputValues() {
    const values = [];
    for (const e of document.querySelectorAll('input[data-vq-node], select[data-vq-node], textarea[data-vq-node]')) {
      const value = { node: Number(e.getAttribute('data-vq-node')), value: String(e.value) };
      if (e.type === 'checkbox' || e.type === 'radio') value.checked = e.checked;
      if (e.tagName === 'SELECT') value.selectedIndex = e.selectedIndex;
      values.push(value);
    }
    return values;
  }

  function isTextField(e) {
    if (!e || e.nodeType !== 1) return false;
    if (e.isContentEditable || e.tagName === 'TEXTAREA') return true;
    return e.tagName === 'INPUT' && /^(text|password|search|email|number|tel|url)$/i.test(e.type);
  }

  // Captured first, so the dialog hears of every event even when the page's own handler stops it.
  for (const kind of ['click', 'dblclick', 'focusin', 'focusout', 'keydown', 'keyup', 'mousedown', 'mouseup', 'contextmenu']) {
    window.addEventListener(kind, ev => {
      const node = nodeOf(ev.target);
      if (node === null) return;
      const message = { type: 'event', node, event: kind, shift: !!ev.shiftKey, ctrl: !!ev.ctrlKey, alt: !!ev.altKey,
        values: inputValues() };
      if (kind.startsWith('key')) message.key = ev.keyCode;
      else if (typeof ev.clientX === 'number') { message.x = ev.clientX; message.y = ev.clientY; }
      post(message);
    }, true);
  }

  // A dialog window has no reload, no browser shortcuts, no history keys, no text selection by
  // dragging or double clicks and accepts no drops. Copy, cut, paste, undo
  // and select-all stay in text fields, as an edit control has them.
  window.addEventListener('keydown', ev => {
    const text = isTextField(ev.target);
    const letter = /^[a-z]$/i.test(ev.key);
    if (ev.key === 'F5' || (ev.key === 'Backspace' && !text) || (ev.altKey && ev.key.startsWith('Arrow')) ||
        (ev.ctrlKey && letter && !(text && /^[acvxyz]$/i.test(ev.key)))) {
      ev.preventDefault();
    }
  }, true);
  for (const kind of ['dragstart', 'dragover', 'drop']) {
    window.addEventListener(kind, ev => ev.preventDefault(), true);
  }

  // The browser's own menu only where the dialog allows that kind (vqContextMenus, from the host).
  function menuKind(target) {
    const selection = window.getSelection();
    if (selection && !selection.isCollapsed) return 'textselect';
    if (!target || target.nodeType !== 1) return 'unknown';
    if (target.closest('a[href]')) return 'anchor';
    if (target.tagName === 'IMG') return 'image';
    if (/^(INPUT|TEXTAREA|SELECT|BUTTON)$/.test(target.tagName)) return 'control';
    if (target.closest('table')) return 'table';
    return 'default';
  }
  window.addEventListener('contextmenu', ev => {
    if (!vqContextMenus.includes(menuKind(ev.target))) ev.preventDefault();
  }, true);
  window.addEventListener('selectstart', ev => {
    if (!isTextField(ev.target)) ev.preventDefault();
  }, true);
  window.addEventListener('mousedown', ev => {
    if (ev.detail > 1 && !isTextField(ev.target)) ev.preventDefault();
  }, true);

  function apply(patch) {
    const e = element(patch.node);
    if (!e) return;
    switch (patch.op) {
      case 'inner': e.innerHTML = String(patch.html); break;
      case 'outer': e.outerHTML = String(patch.html); break;
      case 'attr':
        if (typeof patch.name !== 'string') break;
        if (patch.value === null) e.removeAttribute(patch.name); else e.setAttribute(patch.name, String(patch.value));
        break;
      case 'value': e.value = String(patch.value); break;
      case 'checked': e.checked = !!patch.value; break;
      case 'remove': e.remove(); break;
    }
  }

  // What the person entered in another browser; the host has it already and wants no answer.
  function applyValue(v) {
    const e = element(v.node);
    if (!e) return;
    if (typeof v.value === 'string' && e.value !== v.value) e.value = v.value;
    if (typeof v.checked === 'boolean') e.checked = v.checked;
    if (Number.isInteger(v.selectedIndex) && e.tagName === 'SELECT') e.selectedIndex = v.selectedIndex;
  }

  window.addEventListener('message', ev => {
    if (ev.source !== window.parent || ev.origin !== vqParentOrigin) return;
    const m = ev.data;
    // The host's probe of this path through the page: straight back, the document untouched.
    if (m && m.type === 'echo') {
      post({ type: 'echo', seq: m.seq });
      return;
    }
    if (m && m.type === 'values' && Array.isArray(m.values)) {
      for (const v of m.values) {
        if (v && typeof v === 'object') applyValue(v);
      }
      return;
    }
    if (!m || m.type !== 'patch' || !Array.isArray(m.patches)) return;
    for (const patch of m.patches) {
      if (patch && typeof patch === 'object') apply(patch);
    }
    post({ type: 'ack', seq: m.seq });
  });

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', () => post({ type: 'ready' }));
  } else {
    post({ type: 'ready' });
  }
})();
