// Explore mode on the page: the explore control's state, the view in the
// page's address, and the mode the page starts in.
//
// The explore control presses d like the keyboard's d (controls.js); here
// its aria-pressed, words and look follow the program's mode however it
// changed. While exploring, the address's fragment is the view written out
// (web_ExploreText): replaced in place with history.replaceState, so no
// history entries pile up, when the view has changed, at most four times a
// second; when explore goes off, the fragment goes too.
//
// At start (index.html's postRun calls carpetStart, after the program's own
// start-up and first picture, before the page counts as running), a
// fragment opens explore at the view it names. It is checked here (length,
// characters) before the program parses it strictly; anything refused is
// passed over with a note on the console, and the page starts as usual.
// Without such a view, a browser that asks for reduced motion gets explore
// mode, whose colours stay put, rather than the mode that redraws the whole
// screen in new colours while an input is held.
(function () {
  'use strict';
  var canvas = document.getElementById('canvas');
  var button = document.getElementById('explore');
  // The shape of a view text: its marker, then digits, signs, points and
  // commas. The longest the program reads, it says itself (textMax).
  var TEXT_SHAPE = /^e1,[0-9.,-]+$/;
  // The fewest milliseconds between two changes of the address.
  var ADDRESS_EVERY = 250;

  var running = function () { return canvas.getAttribute('data-state') === 'running'; };
  var program = function () { return window.Module; };

  function showMode(on) {
    button.setAttribute('aria-pressed', on ? 'true' : 'false');
    button.textContent = on ? 'exploring' : 'explore';
  }

  function setAddress(text) {
    var rest = location.pathname + location.search;
    try {
      history.replaceState(history.state, '', text ? rest + '#' + text : rest);
    } catch (e) {
      // A page whose address cannot change (some file: and sandboxed
      // pages) explores all the same.
    }
  }

  // Explore at the view `text` names; false, with a note on the console,
  // when it names none.
  function textMax() {
    return program().ccall('web_ExploreTextMax', 'number', [], []);
  }

  function open(text, where) {
    var why = null, most = textMax();
    if (text.length > most) why = 'longer than ' + most + ' characters';
    else if (!TEXT_SHAPE.test(text)) why = 'not a view';
    else if (!program().ccall('web_ExploreOpen', 'number', ['string'], [text])) why = 'not a view this page can show';
    if (why === null) return true;
    console.info('Sierpinski Carpet: ' + where + ' (' + text.length + ' characters) is ' + why + '; ignored.');
    return false;
  }

  var shown = false;      // the mode the control shows
  var written = '';       // the view text the address holds, '' for none
  var writtenAt = -Infinity;

  // Once per animation frame: the control follows the mode, and the
  // address the view.
  function follow(now) {
    requestAnimationFrame(follow);
    if (!running()) return;
    var on = program()._web_Exploring() !== 0;
    if (on !== shown) {
      shown = on;
      showMode(on);
      writtenAt = -Infinity;
      if (!on) {
        written = '';
        if (location.hash) setAddress('');
      }
    }
    if (!on || now - writtenAt < ADDRESS_EVERY) return;
    var text = program().ccall('web_ExploreText', 'string', [], []);
    writtenAt = now;
    if (text && text !== written) {
      written = text;
      setAddress(text);
    }
  }

  window.carpetStart = function () {
    var fragment = location.hash.slice(1);
    if (fragment && open(fragment, 'the view in the address')) return;
    if (window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches) {
      program()._web_ExploreToggle();
    }
  };
  showMode(false);
  requestAnimationFrame(follow);

  // A view typed or pasted into the address while the page is open. When
  // it is refused, the address gets the view shown back (while exploring).
  window.addEventListener('hashchange', function () {
    var fragment = location.hash.slice(1);
    if (!running() || !fragment || fragment === written) return;
    if (!open(fragment, 'the view in the address')) written = '';
  });
})();
