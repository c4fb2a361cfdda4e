// Saving the picture: the save control and the key p keep what the canvas
// shows as a PNG of its own 640x480 pixels, named carpet-YYYYMMDD-HHMMSS.png
// after the local time of the press. Where the browser can share files (a
// phone's share sheet) the picture is shared, so that it can go straight to
// the photos or a message; elsewhere, or when sharing fails, it is
// downloaded. Nothing of this reaches the program: p is the page's key, and
// the picture is left as it is.
(function () {
  'use strict';
  var canvas = document.getElementById('canvas');
  var button = document.getElementById('save');

  var running = function () { return canvas.getAttribute('data-state') === 'running'; };
  var two = function (n) { return (n < 10 ? '0' : '') + n; };

  function fileName(t) {
    return 'carpet-' + t.getFullYear() + two(t.getMonth() + 1) + two(t.getDate()) +
      '-' + two(t.getHours()) + two(t.getMinutes()) + two(t.getSeconds()) + '.png';
  }

  // The canvas as PNG bytes. The encoding is synchronous (toDataURL rather
  // than toBlob) so that the share sheet is asked for while the press that
  // asked for it still counts as the user's: some browsers refuse to share
  // after a wait. The canvas is opaque and its pixels are put there as they
  // are, so the PNG holds them exactly.
  function png() {
    var url = canvas.toDataURL('image/png');
    var text = atob(url.slice(url.indexOf(',') + 1));
    var bytes = new Uint8Array(text.length);
    for (var i = 0; i < text.length; ++i) bytes[i] = text.charCodeAt(i);
    return new Blob([bytes], { type: 'image/png' });
  }

  function download(blob, name) {
    var a = document.createElement('a');
    a.href = URL.createObjectURL(blob);
    a.download = name;
    a.hidden = true;
    document.body.appendChild(a);
    a.click();
    a.remove();
    // The download reads the object URL after this task: let it go later.
    setTimeout(function () { URL.revokeObjectURL(a.href); }, 60000);
  }

  function save() {
    if (!running()) return;
    var name = fileName(new Date());
    var blob = png();
    var file = null;
    try {
      file = new File([blob], name, { type: 'image/png' });
    } catch (e) {
      // No File constructor: no sharing of files either.
    }
    var shareable = false;
    try {
      shareable = !!(file && navigator.canShare && navigator.share && navigator.canShare({ files: [file] }));
    } catch (e) {
      // canShare may throw on data it does not understand; that is a no.
    }
    if (!shareable) {
      download(blob, name);
      return;
    }
    navigator.share({ files: [file], title: 'Sierpinski Carpet' }).catch(function (e) {
      // Closing the share sheet is the user's choice, not a failure.
      if (e && e.name === 'AbortError') return;
      download(blob, name);
    });
  }

  button.addEventListener('click', save);
  // A click on the control must leave the keyboard focus on the canvas.
  button.addEventListener('mousedown', function (e) { e.preventDefault(); });

  // The key p (without Ctrl, Alt or the command key, which belong to the
  // browser): one save per press, however long it is held. Its key events
  // stop here, before the canvas, whose listeners pass keys to the program.
  var isSaveKey = function (e) {
    return (e.key === 'p' || e.key === 'P') && !e.ctrlKey && !e.altKey && !e.metaKey && !e.isComposing;
  };
  ['keydown', 'keypress', 'keyup'].forEach(function (type) {
    window.addEventListener(type, function (e) {
      if (!isSaveKey(e)) return;
      e.stopPropagation();
      e.preventDefault();
      if (type === 'keydown' && !e.repeat) save();
    }, true);
  });
})();
