// Emscripten JS library for the web build: the one call that reaches the
// canvas. The video surface's pixels are R, G, B, A bytes in the module's
// memory, the layout of an ImageData, so they go to the canvas as they are.
mergeInto(LibraryManager.library, {
  web_Present: function (pixels, width, height) {
    var bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
    Module['ctx'].putImageData(new ImageData(bytes, width, height), 0, 0);
  }
});
