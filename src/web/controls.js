// The on-screen controls, the full-screen switch and the hint line.
//
// A control is a button whose data-key names the keyboard keys it stands
// for (KeyboardEvent.key values, space-separated). Pressing it presses
// those keys in the program (web_Key puts them on SDL's event queue, where
// the desktop's key table takes them like keys of the keyboard); lifting
// the finger, a cancelled touch, sliding off the control or the page going
// out of sight releases them. Several controls can be held at once; a key
// that two held controls share is down until both are released.
(function () {
  'use strict';
  var canvas = document.getElementById('canvas');
  var line = document.getElementById('keys');

  var running = function () { return canvas.getAttribute('data-state') === 'running'; };
  function send(key, down) {
    if (running()) window.Module.ccall('web_Key', null, ['string', 'number'], [key, down ? 1 : 0]);
  }

  // How many held controls hold each key.
  var holds = {};
  function press(key) {
    holds[key] = (holds[key] || 0) + 1;
    if (holds[key] === 1) send(key, true);
  }
  function release(key) {
    if (!holds[key]) return;
    holds[key] -= 1;
    if (holds[key] === 0) send(key, false);
  }

  var releasers = [];
  Array.prototype.forEach.call(document.querySelectorAll('button[data-key]'), function (button) {
    var keys = button.getAttribute('data-key').split(' ');
    var pointers = new Set();  // the pointers holding this control

    function hold() {
      keys.forEach(press);
      button.classList.add('held');
    }
    function letGo() {
      keys.forEach(release);
      button.classList.remove('held');
    }
    button.addEventListener('pointerdown', function (e) {
      if (e.pointerType === 'mouse' && e.button !== 0) return;
      // A touch belongs to the control it started on until it lifts;
      // letting go of it here makes sliding off the control end the press.
      if (button.hasPointerCapture(e.pointerId)) button.releasePointerCapture(e.pointerId);
      if (pointers.size === 0) hold();
      pointers.add(e.pointerId);
    });
    function end(e) {
      if (pointers.delete(e.pointerId) && pointers.size === 0) letGo();
    }
    button.addEventListener('pointerup', end);
    button.addEventListener('pointercancel', end);
    button.addEventListener('pointerleave', end);
    releasers.push(function () {
      if (pointers.size === 0) return;
      pointers.clear();
      letGo();
    });
    // Activated without a pointer (the keyboard, a screen reader): the keys
    // are down for one frame of the program.
    button.addEventListener('click', function (e) {
      if (e.detail !== 0 || pointers.size > 0) return;
      hold();
      requestAnimationFrame(function () { requestAnimationFrame(letGo); });
    });
  });
  function releaseAll() {
    releasers.forEach(function (r) { r(); });
  }
  document.addEventListener('visibilitychange', function () {
    if (document.hidden) releaseAll();
  });
  // The window losing the focus (not the canvas's own blur, which the page
  // passes on to the keyboard as a window blur of its own).
  window.addEventListener('blur', function (e) {
    if (e.isTrusted) releaseAll();
  });

  // Holding a control must not move the focus off the canvas (the keyboard
  // would stop reaching the program), select text, open a menu, or scroll
  // or zoom the page.
  Array.prototype.forEach.call(document.querySelectorAll('.controls'), function (group) {
    var onKey = function (e) { return e.target.closest && e.target.closest('[data-key]'); };
    group.addEventListener('mousedown', function (e) { if (onKey(e)) e.preventDefault(); });
    group.addEventListener('touchstart', function (e) { if (onKey(e)) e.preventDefault(); }, { passive: false });
    group.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  });

  // Full screen: the canvas with its controls, and back.
  var app = document.getElementById('app');
  var toggle = document.getElementById('fullscreen');
  var request = app.requestFullscreen || app.webkitRequestFullscreen;
  var current = function () { return document.fullscreenElement || document.webkitFullscreenElement || null; };
  if (!request) {
    toggle.hidden = true;
  } else {
    toggle.addEventListener('click', function () {
      if (current()) {
        (document.exitFullscreen || document.webkitExitFullscreen).call(document);
      } else {
        var asked = request.call(app);
        if (asked && asked.catch) asked.catch(function () {});
      }
    });
    var changed = function () {
      var on = current() === app;
      toggle.setAttribute('aria-pressed', on ? 'true' : 'false');
      toggle.textContent = on ? 'leave full screen' : 'full screen';
    };
    document.addEventListener('fullscreenchange', changed);
    document.addEventListener('webkitfullscreenchange', changed);
  }

  // The hint line: keys on a keyboard device, gestures and controls on a
  // touch device. The page's own text is the keyboard one, its data-touch
  // the touch one (both written from the tables by tools/controls.py).
  var keyboardHint = line.textContent;
  var touchHint = line.getAttribute('data-touch') || keyboardHint;
  var touch = window.matchMedia('(hover: none) and (pointer: coarse)');
  function showHint() {
    if (line.className !== 'failed') line.textContent = touch.matches ? touchHint : keyboardHint;
  }
  showHint();
  if (touch.addEventListener) touch.addEventListener('change', showHint);
})();
