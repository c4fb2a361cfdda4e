/*
 * Writes a view as its link text and reads it back. ExploreFormat folds pending moves into a copy
 * with ExploreSettle, then appends each field through Put, which stops writing and sets a flag
 * rather than overrun, so one check at the end decides the result. ExploreParse reads the fields
 * in order with strict readers that refuse any spelling the formatter would not produce, and
 * builds the view in a local, so e changes only on success.
 */
#include "ExploreText.h"

#include <math.h>

#include "ExploreInternal.h"

/* Appends to a buffer of `size` bytes; `len` stops growing when it is full,
 * which the end checks. */
struct explore_text {
    char *out;
    size_t size, len;
    bool full;
};

static void Put(explore_text *t, char c)
{
    // One byte is kept for the terminating NUL: with size 4, at most three characters go in.
    if (t->len + 1 >= t->size) {
        t->full = true;
        return;
    }
    t->out[t->len++] = c;
}

static void PutNumber(explore_text *t, Sint64 v)
{
    char digits[24];
    int n = 0;
    /* Negated digit by digit: no value overflows. */
    bool negative = v < 0;
    do {
        // On a negative v, % gives a digit in -9 ... 0, so its magnitude is written: -7 gives d =
        // -7 and the text "-7".
        int d = (int)(v % 10);
        digits[n++] = (char)('0' + (d < 0 ? -d : d));
        v /= 10;
    } while (v != 0);
    if (negative)
        Put(t, '-');
    while (n > 0)
        Put(t, digits[--n]);
}

static void PutPlace(explore_text *t, const explore_axis *a)
{
    int last = EXPLORE_DIGITS, i;
    // Only trailing zero digits are dropped: digits 1, 2, 0, 0, ... give last = 2 and the text
    // "w.12".
    while (last > 0 && a->digit[last - 1] == 0)
        --last;
    PutNumber(t, a->whole);
    Put(t, '.');
    for (i = 0; i < last; ++i)
        Put(t, (char)('0' + a->digit[i]));
}

bool ExploreFormat(const explore *e, char *out, size_t size)
{
    explore settled = *e;
    explore_text t;

    if (out == NULL || size == 0)
        return false;
    ExploreSettle(&settled);
    t.out = out;
    t.size = size;
    t.len = 0;
    t.full = false;
    Put(&t, 'e');
    Put(&t, '1');
    Put(&t, ',');
    // side0 is kept as 9 times the base, as ExploreParse sets it, so dividing and rounding to
    // nearest recovers the base.
    PutNumber(&t, (Sint64)floor(settled.side0 / 9 + 0.5));
    Put(&t, ',');
    PutNumber(&t, settled.zoom);
    Put(&t, ',');
    PutPlace(&t, &settled.x);
    Put(&t, ',');
    PutPlace(&t, &settled.y);
    if (t.full) {
        out[0] = '\0';
        return false;
    }
    out[t.len] = '\0';
    return true;
}

/* A decimal number within -limit ... limit at *p (an optional '-', then 1 to
 * 13 digits, no leading zeros but "0" itself); *p moves past it. */
static bool ReadNumber(const char **p, Sint64 limit, Sint64 *v)
{
    const char *s = *p;
    bool negative = false;
    Sint64 n = 0;
    int digits = 0;

    if (*s == '-') {
        negative = true;
        ++s;
    }
    // A leading zero before another digit is refused, so "07" fails while "0" passes; with at most
    // 13 digits n stays far below Sint64 overflow.
    if (s[0] == '0' && s[1] >= '0' && s[1] <= '9')
        return false;
    while (*s >= '0' && *s <= '9') {
        if (++digits > 13)
            return false;
        n = n * 10 + (*s - '0');
        ++s;
    }
    // Also refuses "-0", which PutNumber never writes.
    if (digits == 0 || n > limit || (negative && n == 0))
        return false;
    *v = negative ? -n : n;
    *p = s;
    return true;
}

static bool ReadPlace(const char **p, explore_axis *a)
{
    const char *s = *p;
    int i;

    if (!ReadNumber(&s, EXPLORE_WHOLE_MAX, &a->whole) || *s != '.')
        return false;
    ++s;
    for (i = 0; i < EXPLORE_DIGITS && *s >= '0' && *s <= '2'; ++i, ++s)
        a->digit[i] = (Uint8)(*s - '0');
    /* The format leaves trailing zeros out: a text with one names no view
     * the format writes. */
    if (i > 0 && s[-1] == '0')
        return false;
    for (; i < EXPLORE_DIGITS; ++i)
        a->digit[i] = 0;
    a->pan = 0;
    *p = s;
    return true;
}

bool ExploreParse(explore *e, const char *text, int w, int h)
{
    explore v;
    const char *s = text;
    Sint64 base, zoom;
    size_t n = 0;

    if (text == NULL || w <= 0 || h <= 0)
        return false;
    while (n < EXPLORE_TEXT_MAX && text[n] != '\0')
        ++n;
    if (n >= EXPLORE_TEXT_MAX)
        return false;
    if (s[0] != 'e' || s[1] != '1' || s[2] != ',')
        return false;
    s += 3;
    if (!ReadNumber(&s, EXPLORE_BASE_MAX, &base) || base < VIEW_BASE_MIN || *s++ != ',')
        return false;
    if (!ReadNumber(&s, 0x7fffffff, &zoom) || *s++ != ',')
        return false;
    v.side0 = 9.0 * (double)base;
    // A zoom the clamp would change lies outside this base's limits and is refused rather than
    // corrected.
    if (ExploreClampZoom(v.side0, zoom) != zoom)
        return false;
    if (!ReadPlace(&s, &v.x) || *s++ != ',' || !ReadPlace(&s, &v.y) || *s != '\0')
        return false;
    v.zoom = (Sint32)zoom;
    v.w = w;
    v.h = h;
    v.level = ExploreLevelAt(v.side0, v.zoom);
    *e = v;
    return true;
}

