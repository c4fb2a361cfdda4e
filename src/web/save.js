// Saving the picture: the save control and the key p keep what the canvas
// shows as a PNG of its own 640x480 pixels, named carpet-YYYYMMDD-HHMMSS.png
// after the local time of the press. Where the browser can share files (a
// phone's share sheet) the picture is shared, so that it can go straight to
// the photos or a message; elsewhere, or when sharing fails, it is
// downloaded. Nothing of this reaches the program: p is the page's key, and
// the picture is left as it is.
//
// In explore, the PNG also carries the view: a tEXt chunk "Carpet view"
// whose text is the view's link and the canvas's size ("e1,... 640x480"),
// so that carpet_render can draw the same place again at any size. The
// standard mode's pictures have no place to go back to, and carry none.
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
    var view = viewText();
    if (view) bytes = withText(bytes, VIEW_KEYWORD, view + ' ' + canvas.width + 'x' + canvas.height);
    return new Blob([bytes], { type: 'image/png' });
  }

  // The keyword of the chunk that carries the view (carpet_render reads it).
  var VIEW_KEYWORD = 'Carpet view';

  // The explore view as its link's text, or '' in the standard mode.
  function viewText() {
    var program = window.Module;
    if (!program || !program._web_Exploring || program._web_Exploring() === 0) return '';
    return program.ccall('web_ExploreText', 'string', [], []) || '';
  }

  // CRC-32 as PNG computes it over a chunk's type and data.
  var crcTable = null;
  function crc32(bytes, from, to) {
    if (!crcTable) {
      crcTable = new Int32Array(256);
      for (var n = 0; n < 256; ++n) {
        var c = n;
        for (var k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        crcTable[n] = c;
      }
    }
    var crc = -1;
    for (var i = from; i < to; ++i) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
    return (crc ^ -1) >>> 0;
  }

  // PNG bytes with a tEXt chunk (keyword, a zero byte, text; both plain
  // ASCII here) put just before IEND, found by walking the chunks. Bytes
  // that are not a well-formed PNG are returned as they are: the picture
  // still saves, without the view.
  function withText(bytes, keyword, text) {
    var read32 = function (at) {
      return ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;
    };
    var end = -1;
    for (var at = 8; at + 12 <= bytes.length; at += 12 + read32(at)) {
      if (String.fromCharCode(bytes[at + 4], bytes[at + 5], bytes[at + 6], bytes[at + 7]) === 'IEND') {
        end = at;
        break;
      }
    }
    if (end < 0) return bytes;
    var body = 'tEXt' + keyword + '\0' + text;
    var out = new Uint8Array(bytes.length + body.length + 8);
    out.set(bytes.subarray(0, end), 0);
    var put = end, n = body.length - 4;
    out[put++] = n >>> 24; out[put++] = (n >>> 16) & 0xff; out[put++] = (n >>> 8) & 0xff; out[put++] = n & 0xff;
    for (var i = 0; i < body.length; ++i) out[put++] = body.charCodeAt(i) & 0xff;
    var crc = crc32(out, end + 4, put);
    out[put++] = crc >>> 24; out[put++] = (crc >>> 16) & 0xff; out[put++] = (crc >>> 8) & 0xff; out[put++] = crc & 0xff;
    out.set(bytes.subarray(end), put);
    return out;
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
