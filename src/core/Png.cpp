/*
 * Writes RGB pictures as PNG through libpng and reads them back, with an optional text chunk. A
 * png_out is opened with its header already written, then takes either whole rows through
 * PngOutRow or pieces compressed by PngPieceDeflate through PngOutPiece; once a row or a piece is
 * in, the other path is refused. PngOutClose ends the stream and frees the writer whatever the
 * outcome. Pieces are compressed apart as raw deflate, and the writer wraps them in the zlib
 * header and one combined Adler-32 checksum inside IDAT chunks. Each libpng call that can fail
 * runs under its own setjmp, and failures are kept in failed and error and reported through errno.
 * PngRead decodes to 8-bit RGB and finds the text chunk before or after the pixels; PngViewText
 * and PngViewParse write and read a link followed by a size.
 */
#include "Png.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include <png.h>
#include <zlib.h>

struct png_out {
    png_structp png;
    png_infop info;
    FILE *f;
    // h is the picture's height in rows and row the rows written so far by either path;
    // PngOutClose needs the two equal.
    long h, row;
    bool pieces;          /* written by pieces: the stream's header is out */
    unsigned long adler;  /* of the pieces so far */
    // Once set, every later row or piece is refused with the kept error.
    bool failed;
    int error;   /* the errno of the failed write, if one failed */
};

/* libpng reports through longjmp: each call that can fail is made inside
 * its own setjmp here, so no C++ object lives across the jump. */
static void OutWrite(png_structp png, png_bytep data, png_size_t size)
{
    png_out *p = (png_out *)png_get_io_ptr(png);

    // A short write records errno, or EIO when errno gave none, before png_error jumps back to the
    // setjmp of the call in progress.
    if (fwrite(data, 1, size, p->f) != size) {
        p->error = errno != 0 ? errno : EIO;
        png_error(png, "write failed");
    }
}

static void OutFlush(png_structp png)
{
    png_out *p = (png_out *)png_get_io_ptr(png);

    fflush(p->f);
}

/* libpng's messages: an error ends the call through its jump, a warning
 * changes nothing. */
static void Quiet(png_structp png, png_const_charp message)
{
    (void)png;
    (void)message;
}

static void Fail(png_structp png, png_const_charp message)
{
    (void)message;
    // Returns through the setjmp of the failing call, which then gives false.
    png_longjmp(png, 1);
}

static bool OutHeader(png_out *p, long w, long h, const char *key, const char *text)
{
    png_text chunk;

    // A failure anywhere below comes back here and returns false; OutWrite has already kept the
    // write's errno.
    if (setjmp(png_jmpbuf(p->png)))
        return false;
    png_set_write_fn(p->png, p, OutWrite, OutFlush);
    png_set_IHDR(p->png, p->info, (png_uint_32)w, (png_uint_32)h, 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    /* Measured on a 48 Mpx carpet (bench/png_choice.sh): no filter at
     * deflate's level 1 is the fastest by far and within a fifth of the
     * smallest; filters cost time for nothing on flat colours, and
     * run-length matches alone miss the rows that repeat. */
    png_set_filter(p->png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(p->png, 1);
    // The text goes into one uncompressed text chunk, which png_write_info writes with the header.
    if (key != NULL) {
        memset(&chunk, 0, sizeof chunk);
        chunk.compression = PNG_TEXT_COMPRESSION_NONE;
        chunk.key = (png_charp)key;
        chunk.text = (png_charp)text;
        chunk.text_length = strlen(text);
        png_set_text(p->png, p->info, &chunk, 1);
    }
    png_write_info(p->png, p->info);
    return true;
}

png_out *PngOutOpen(FILE *f, long w, long h, const char *key, const char *text)
{
    png_out *p;

    if (w < 1 || h < 1 || w > PNG_SIDE_MAX || h > PNG_SIDE_MAX) {
        errno = EINVAL;
        return NULL;
    }
    // calloc starts row, pieces, failed and error at zero.
    p = (png_out *)calloc(1, sizeof *p);
    if (p == NULL) {
        errno = ENOMEM;
        return NULL;
    }
    p->f = f;
    p->h = h;
    p->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, p, Fail, Quiet);
    p->info = p->png != NULL ? png_create_info_struct(p->png) : NULL;
    // Also catches a failed png_create_write_struct, since info is then left NULL.
    if (p->info == NULL) {
        PngOutAbort(p);
        errno = ENOMEM;
        return NULL;
    }
    /* Past 1,000,000 a side libpng asks to be told the size is meant. */
    png_set_user_limits(p->png, 0x7fffffffL, 0x7fffffffL);
    if (!OutHeader(p, w, h, key, text)) {
        // The write's errno is kept when one was recorded, else EIO, and is set only after the
        // writer is freed.
        int error = p->error != 0 ? p->error : EIO;
        PngOutAbort(p);
        errno = error;
        return NULL;
    }
    return p;
}

static bool OutRow(png_out *p, const unsigned char *rgb)
{
    if (setjmp(png_jmpbuf(p->png)))
        return false;
    png_write_row(p->png, (png_const_bytep)rgb);
    return true;
}

bool PngOutRow(png_out *p, const unsigned char *rgb)
{
    // A row after the last one, after a failure or once pieces went in is refused; a refusal that
    // is not a failure leaves failed unset, so the writer stays usable.
    if (p->failed || p->row >= p->h || p->pieces) {
        errno = p->failed ? p->error : EINVAL;
        return false;
    }
    if (!OutRow(p, rgb)) {
        p->failed = true;
        if (p->error == 0)
            p->error = EIO;
        errno = p->error;
        return false;
    }
    ++p->row;
    return true;
}

static bool OutEnd(png_out *p)
{
    if (setjmp(png_jmpbuf(p->png)))
        return false;
    png_write_end(p->png, NULL);
    return true;
}

/* A chunk of its own: the pieces' IDAT chunks and their IEND. */
static bool OutChunk(png_out *p, const char *name, const unsigned char *data, size_t size)
{
    if (setjmp(png_jmpbuf(p->png)))
        return false;
    png_write_chunk(p->png, (png_const_bytep)name, data, size);
    return true;
}

bool PngPieceDeflate(png_piece *piece, const unsigned char *rgb, long w, int rows, bool last)
{
    // In the stream each row is one filter byte followed by its w * 3 bytes of RGB.
    const size_t row = (size_t)w * 3;
    static const unsigned char none = 0;   /* each row's filter: none */
    z_stream z;
    size_t bound;
    int r, ok = 1;

    memset(&z, 0, sizeof z);
    /* Raw deflate at level 1, as the rows are written; the stream's header
     * and checksum are the writer's. */
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    // The buffer holds the worst-case compressed size of every row with its filter byte: w = 100
    // and rows = 4 bound 4 * 301 = 1204 input bytes.
    bound = deflateBound(&z, (uLong)((row + 1) * rows)) + 16;
    // The buffer only grows and stays in the piece for the next call; PngPieceFree releases it.
    if (piece->capacity < bound) {
        unsigned char *more = (unsigned char *)realloc(piece->data, bound);
        if (more == NULL) {
            deflateEnd(&z);
            return false;
        }
        piece->data = more;
        piece->capacity = bound;
    }
    // The checksum covers this piece's uncompressed bytes alone, from Adler-32's starting value;
    // PngOutPiece joins it to the earlier ones using raw as its length.
    piece->adler = adler32(0L, Z_NULL, 0);
    piece->raw = 0;
    z.next_out = piece->data;
    z.avail_out = (uInt)piece->capacity;
    for (r = 0; r < rows && ok; ++r) {
        z.next_in = (Bytef *)&none;
        z.avail_in = 1;
        ok = deflate(&z, Z_NO_FLUSH) == Z_OK;
        z.next_in = (Bytef *)(rgb + r * row);
        z.avail_in = (uInt)row;
        ok = ok && deflate(&z, Z_NO_FLUSH) == Z_OK;
        piece->adler = adler32(piece->adler, &none, 1);
        piece->adler = adler32(piece->adler, rgb + r * row, (uInt)row);
        piece->raw += row + 1;
    }
    /* A full flush ends the piece on a byte with nothing carried over, so
     * the next piece, compressed apart, follows on. */
    r = ok ? deflate(&z, last ? Z_FINISH : Z_FULL_FLUSH) : Z_STREAM_ERROR;
    // A middle piece must finish its flush with output space left, since a full buffer can mean
    // deflate had more to write; the last must report the stream's end.
    ok = last ? r == Z_STREAM_END : r == Z_OK && z.avail_out > 0;
    piece->size = piece->capacity - z.avail_out;
    deflateEnd(&z);
    return ok != 0;
}

void PngPieceFree(png_piece *piece)
{
    free(piece->data);
    piece->data = NULL;
    piece->size = piece->capacity = 0;
}

/* IDAT chunks of at most this many bytes. */
#define PNG_IDAT_MAX (1L << 20)

bool PngOutPiece(png_out *p, const png_piece *piece, int rows)
{
    /* The zlib header: deflate, 32K window, fastest level. */
    static const unsigned char header[2] = { 0x78, 0x01 };
    unsigned char trailer[4];
    size_t at;

    // Pieces may only follow the header directly or other pieces, and may not run past the last
    // row.
    if (p->failed || p->row + rows > p->h || (p->row > 0 && !p->pieces)) {
        errno = p->failed ? p->error : EINVAL;
        return false;
    }
    // The first piece opens the zlib stream, with its two-byte header in an IDAT chunk of its own.
    if (!p->pieces) {
        p->pieces = true;
        p->adler = adler32(0L, Z_NULL, 0);
        if (!OutChunk(p, "IDAT", header, sizeof header))
            goto failed;
    }
    // A piece is cut into chunks of at most PNG_IDAT_MAX bytes: 2.5 MiB goes out as 1 MiB, 1 MiB
    // and 0.5 MiB.
    for (at = 0; at < piece->size; at += PNG_IDAT_MAX) {
        size_t n = piece->size - at < (size_t)PNG_IDAT_MAX ? piece->size - at : (size_t)PNG_IDAT_MAX;
        if (!OutChunk(p, "IDAT", piece->data + at, n))
            goto failed;
    }
    // adler32_combine appends this piece's checksum as if its raw bytes followed the earlier ones,
    // so the total equals one checksum over all rows.
    p->adler = adler32_combine(p->adler, piece->adler, (z_off_t)piece->raw);
    p->row += rows;
    // After the last row the checksum closes the zlib stream, high byte first, again in an IDAT
    // chunk.
    if (p->row == p->h) {
        trailer[0] = (unsigned char)(p->adler >> 24);
        trailer[1] = (unsigned char)(p->adler >> 16);
        trailer[2] = (unsigned char)(p->adler >> 8);
        trailer[3] = (unsigned char)p->adler;
        if (!OutChunk(p, "IDAT", trailer, sizeof trailer))
            goto failed;
    }
    return true;
failed:
    p->failed = true;
    if (p->error == 0)
        p->error = EIO;
    errno = p->error;
    return false;
}

bool PngOutClose(png_out *p)
{
    int error = 0;

    if (p->failed)
        error = p->error;
    else if (p->row != p->h)
        error = EINVAL;
    else if (p->pieces ? !OutChunk(p, "IEND", NULL, 0) : !OutEnd(p))
        error = p->error != 0 ? p->error : EIO;
    // The writer is freed on every path, so p must not be used after this; the file is left open.
    PngOutAbort(p);
    if (error != 0) {
        errno = error;
        return false;
    }
    return true;
}

void PngOutAbort(png_out *p)
{
    if (p == NULL)
        return;
    if (p->png != NULL)
        png_destroy_write_struct(&p->png, p->info != NULL ? &p->info : NULL);
    free(p);
}

/* Reading. */

struct png_in {
    png_structp png;
    png_infop info, end;
    unsigned char *row;   /* a row read to be passed over */
    char message[128];
};

static void InFail(png_structp png, png_const_charp message)
{
    png_in *in = (png_in *)png_get_error_ptr(png);

    // The message is kept, cut to 127 characters, for PngRead's error text.
    strncpy(in->message, message, sizeof in->message - 1);
    in->message[sizeof in->message - 1] = '\0';
    png_longjmp(png, 1);
}

/* The text of key among info's chunks into text; true when found. */
static bool FindText(png_structp png, png_infop info, const char *key, char *text, size_t size)
{
    png_textp chunks;
    int n = 0, i;

    if (png_get_text(png, info, &chunks, &n) == 0)
        return false;
    for (i = 0; i < n; ++i) {
        if (strcmp(chunks[i].key, key) != 0)
            continue;
        // A matching key with compressed text, or with text too long for size and its NUL, ends
        // the search in this info as not found.
        if (chunks[i].compression != PNG_TEXT_COMPRESSION_NONE || chunks[i].text_length >= size)
            return false;
        memcpy(text, chunks[i].text, chunks[i].text_length);
        text[chunks[i].text_length] = '\0';
        return true;
    }
    return false;
}

static bool InRead(png_in *in, FILE *f, bool withPixels, const char *key, png_picture *out, char *text,
                   size_t size)
{
    png_uint_32 y, w, h;
    size_t pitch;

    // Any libpng error, including the out-of-memory errors raised below, comes back here; PngRead
    // then frees what was allocated.
    if (setjmp(png_jmpbuf(in->png)))
        return false;
    png_init_io(in->png, f);
    png_set_user_limits(in->png, 0x7fffffffL, 0x7fffffffL);
    png_read_info(in->png, in->info);
    w = png_get_image_width(in->png, in->info);
    h = png_get_image_height(in->png, in->info);
    out->w = (long)w;
    out->h = (long)h;
    // These transforms turn any colour type and depth into 8-bit RGB without alpha, so each row is
    // w * 3 bytes.
    png_set_expand(in->png);
    png_set_strip_16(in->png);
    png_set_strip_alpha(in->png);
    png_set_gray_to_rgb(in->png);
    png_set_interlace_handling(in->png);
    png_read_update_info(in->png, in->info);
    pitch = (size_t)w * 3;
    if (withPixels) {
        out->rgb = (unsigned char *)malloc(pitch * h);
        if (out->rgb == NULL)
            png_error(in->png, "out of memory");
        for (y = 0; y < h; ++y)
            png_read_row(in->png, out->rgb + (size_t)y * pitch, NULL);
    } else {
        /* The pixels are read to reach the chunks after them, a row at a
         * time (an interlaced file needs them all). */
        if (png_get_interlace_type(in->png, in->info) != PNG_INTERLACE_NONE)
            out->rgb = (unsigned char *)malloc(pitch * h);
        in->row = (unsigned char *)malloc(pitch);
        if (in->row == NULL || (png_get_interlace_type(in->png, in->info) != PNG_INTERLACE_NONE &&
                                out->rgb == NULL))
            png_error(in->png, "out of memory");
        for (y = 0; y < h; ++y) {
            unsigned char *to = out->rgb != NULL ? out->rgb + (size_t)y * pitch : in->row;
            png_read_row(in->png, to, NULL);
        }
        // When withPixels is false, no pixels are returned.
        free(out->rgb);
        out->rgb = NULL;
    }
    png_read_end(in->png, in->end);
    // The text is looked for among the chunks before the pixels, then among those after them; when
    // neither holds it, the string is empty.
    if (!FindText(in->png, in->info, key, text, size) && !FindText(in->png, in->end, key, text, size))
        text[0] = '\0';
    return true;
}

bool PngRead(FILE *f, bool withPixels, const char *key, png_picture *out, char *text, size_t textSize,
             char *error, size_t errorSize)
{
    unsigned char sig[8];
    png_in in;
    bool ok;

    out->w = out->h = 0;
    out->rgb = NULL;
    if (textSize > 0)
        text[0] = '\0';
    // Reading the signature here gives a non-PNG file its own message; png_set_sig_bytes then
    // tells libpng these bytes are already read.
    if (fread(sig, 1, sizeof sig, f) != sizeof sig || png_sig_cmp(sig, 0, sizeof sig) != 0) {
        snprintf(error, errorSize, "not a PNG file");
        return false;
    }
    memset(&in, 0, sizeof in);
    in.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &in, InFail, Quiet);
    in.info = in.png != NULL ? png_create_info_struct(in.png) : NULL;
    in.end = in.info != NULL ? png_create_info_struct(in.png) : NULL;
    // in.end is created last, so its NULL covers a failure at any step.
    if (in.end == NULL) {
        png_destroy_read_struct(&in.png, in.info != NULL ? &in.info : NULL, NULL);
        snprintf(error, errorSize, "out of memory");
        return false;
    }
    png_set_sig_bytes(in.png, sizeof sig);
    ok = InRead(&in, f, withPixels, key, out, text, textSize);
    png_destroy_read_struct(&in.png, &in.info, &in.end);
    // in.row and any partial picture are freed here because the jump out of InRead skips its own
    // frees.
    free(in.row);
    if (!ok) {
        free(out->rgb);
        out->rgb = NULL;
        snprintf(error, errorSize, "damaged PNG file (%s)", in.message[0] != '\0' ? in.message : "read failed");
    }
    return ok;
}

bool PngViewText(char *out, size_t size, const char *link, int w, int h)
{
    // The link, a space, then the size: link "L" with w 640 and h 480 gives "L 640x480".
    int n = snprintf(out, size, "%s %dx%d", link, w, h);

    // Truncated output counts as failure and leaves an empty string.
    if (n < 0 || (size_t)n >= size) {
        if (size > 0)
            out[0] = '\0';
        return false;
    }
    return true;
}

/* A decimal side, 1 ... 65535, with no sign or leading zero, at *p. */
static bool ReadSide(const char **p, int *v)
{
    long n = 0;
    const char *s = *p;

    if (*s < '1' || *s > '9')
        return false;
    while (*s >= '0' && *s <= '9') {
        n = n * 10 + (*s++ - '0');
        // Checked after each digit, so n never exceeds 655359.
        if (n > 65535)
            return false;
    }
    *v = (int)n;
    *p = s;
    return true;
}

bool PngViewParse(const char *text, char *link, size_t linkSize, int *w, int *h)
{
    const char *space = strchr(text, ' '), *p;
    size_t n;

    // The link is everything before the first space and must not be empty, so a link cannot hold a
    // space.
    if (space == NULL || space == text)
        return false;
    n = (size_t)(space - text);
    if (n >= linkSize)
        return false;
    p = space + 1;
    if (!ReadSide(&p, w) || *p++ != 'x' || !ReadSide(&p, h) || *p != '\0')
        return false;
    memcpy(link, text, n);
    link[n] = '\0';
    return true;
}
