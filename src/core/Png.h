/* PNG files: one writer that takes a picture row by row (so a picture of
 * any size needs one row of memory), and a reader, both over libpng. The
 * desktop's F12 and carpet_render write through it.
 *
 * A picture of an explore view carries the view in a tEXt chunk whose
 * keyword is PNG_VIEW_KEY and whose text is the view's link, a space, and
 * the screen it was made on: "e1,81,0,0.1,0.1 640x480". */
#ifndef CARPET_PNG_H
#define CARPET_PNG_H

#include <stddef.h>
#include <stdio.h>

#define PNG_VIEW_KEY "Carpet view"
/* The longest chunk text read or written, the terminating NUL included. */
#define PNG_TEXT_MAX 400
/* The largest side a file can have: PNG's limit, 2^31 - 1. */
#define PNG_SIDE_MAX 2147483647L

/* A PNG being written. */
struct png_out;

/* Starts an 8-bit RGB PNG of w x h pixels on f, with a tEXt chunk (key,
 * text) before the pixels when key is not NULL. Flat colours compress
 * fastest, and nearly smallest, with no filter at deflate's fastest level,
 * which is what it uses. NULL when w or h is out of range, memory
 * ran out or a write failed (errno says which). f stays the caller's. */
png_out *PngOutOpen(FILE *f, long w, long h, const char *key, const char *text);
/* The next row: w pixels of 3 bytes (R, G, B). False when a write failed
 * (errno); every later call fails too. */
bool PngOutRow(png_out *p, const unsigned char *rgb);
/* Ends the file after its last row and frees p; false when it was not
 * complete or a write failed (errno). */
bool PngOutClose(png_out *p);
/* Frees p without ending the file (the caller removes it). */
void PngOutAbort(png_out *p);

/* The pixels of a strip of rows, compressed on their own, so strips can be
 * compressed at once on several threads and then written in order with
 * PngOutPiece: one deflate stream, each piece ending on a full flush (the
 * last one ending the stream), with its checksum to be combined. */
struct png_piece {
    unsigned char *data;   /* malloc'd; PngPieceFree frees it */
    size_t size, capacity;
    unsigned long adler;   /* adler-32 of the uncompressed bytes */
    size_t raw;            /* their number */
};

/* Compresses rows rows of w pixels (3 bytes each) into piece, reusing its
 * memory; last ends the stream. False when memory ran out. */
bool PngPieceDeflate(png_piece *piece, const unsigned char *rgb, long w, int rows, bool last);
void PngPieceFree(png_piece *piece);
/* Writes piece, rows rows of the picture, after the rows before it; a
 * picture is written by rows or by pieces, not both. False when a write
 * failed (errno). */
bool PngOutPiece(png_out *p, const png_piece *piece, int rows);

/* What PngRead found. */
struct png_picture {
    long w, h;
    unsigned char *rgb;   /* w * h * 3 bytes when pixels were asked for; free() it */
};

/* Reads the PNG on f: its size, its pixels as 8-bit RGB when withPixels
 * (any colour type or depth is converted; alpha is dropped), and the text
 * of the first tEXt chunk named key before or after the pixels (an empty
 * string when there is none, or when it does not fit in textSize). False,
 * with a reason in error, when f is not a PNG or is damaged. */
bool PngRead(FILE *f, bool withPixels, const char *key, png_picture *out, char *text, size_t textSize,
             char *error, size_t errorSize);

/* The view chunk's text for a link and the w x h screen it was made on;
 * false when it does not fit in size. */
bool PngViewText(char *out, size_t size, const char *link, int w, int h);
/* The link and the screen size in a view chunk's text: false unless it is
 * exactly a link without spaces, one space, and WxH with 1 <= W, H <= 65535. */
bool PngViewParse(const char *text, char *link, size_t linkSize, int *w, int *h);

#endif
