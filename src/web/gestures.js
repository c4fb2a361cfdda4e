// Gestures on the canvas: one finger or the mouse drags the carpet, two
// fingers pinch it, the wheel (or a trackpad's pinch) resizes it about the
// pointer. Positions go to the program in canvas pixels, whatever size the
// canvas is shown at; web_GestureStart, web_GestureMove and web_GestureWheel
// change the view, and the program draws it in its next frame.
(function () {
  'use strict';
  var canvas = document.getElementById('canvas');

  var running = function () { return canvas.getAttribute('data-state') === 'running'; };
  function at(e) {
    var box = canvas.getBoundingClientRect();
    return {
      x: (e.clientX - box.left) * canvas.width / box.width,
      y: (e.clientY - box.top) * canvas.height / box.height,
    };
  }

  var pointers = new Map();  // pointerId -> where it is, in canvas pixels
  var startSpread = 0;

  // The gesture's point (the first two pointers' midpoint) and their spread.
  function gesture() {
    var it = pointers.values(), a = it.next().value, b = it.next().value;
    if (!b) return { x: a.x, y: a.y, spread: 0 };
    return { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2, spread: Math.hypot(a.x - b.x, a.y - b.y) };
  }
  // (Re)starts from the pointers down now: a finger added or lifted starts
  // the gesture over from where the carpet is.
  function start() {
    if (pointers.size === 0 || !running()) return;
    var g = gesture();
    startSpread = g.spread;
    window.Module._web_GestureStart(g.x, g.y);
  }

  canvas.addEventListener('pointerdown', function (e) {
    if (e.pointerType === 'mouse' && e.button !== 0) return;
    canvas.setPointerCapture(e.pointerId);
    pointers.set(e.pointerId, at(e));
    start();
  });
  canvas.addEventListener('pointermove', function (e) {
    if (!pointers.has(e.pointerId)) return;
    pointers.set(e.pointerId, at(e));
    if (!running()) return;
    var g = gesture();
    var ratio = startSpread >= 1 && g.spread >= 1 ? g.spread / startSpread : 1;
    window.Module._web_GestureMove(g.x, g.y, ratio);
  });
  function end(e) {
    if (pointers.delete(e.pointerId)) start();
  }
  canvas.addEventListener('pointerup', end);
  canvas.addEventListener('pointercancel', end);
  canvas.addEventListener('lostpointercapture', end);

  canvas.addEventListener('wheel', function (e) {
    e.preventDefault();
    if (!running() || pointers.size > 0 || !e.deltaY) return;
    var p = at(e);
    // deltaY per notch: 100 pixels, 3 lines or 1 page.
    // Scrolling down (positive deltaY) shrinks the carpet.
    var notches = e.deltaY / (e.deltaMode === 1 ? 3 : e.deltaMode === 2 ? 1 : 100);
    window.Module._web_GestureWheel(p.x, p.y, -notches);
  }, { passive: false });
})();
