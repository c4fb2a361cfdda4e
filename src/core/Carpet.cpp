#include "Carpet.h"
#include "Rand.h"

#include <stdlib.h>

SDL_Surface *screen = NULL;
void (*carpet_present)(void) = NULL;

point NP(int x, int y)
{
    point p;
    p.x = x;
    p.y = y;
    return p;
}

Sint32 WrapAdd(Sint32 a, Sint32 b)
{
    return (Sint32)((Uint32)a + (Uint32)b);
}

Sint32 WrapMul(Sint32 a, Sint32 b)
{
    return (Sint32)((Uint32)a * (Uint32)b);
}

/* Clip the span [lo, lo + len) to [0, limit); false when nothing is left.
 * The results fit any SDL_Rect's fields: 16-bit ones in SDL 1.2, int in the
 * web build's SDL. */
static bool ClipSpan(Sint64 lo, Sint64 len, Sint64 limit, Sint64 *pos, Sint64 *out)
{
    Sint64 hi = lo + len;
    if (lo < 0)
        lo = 0;
    if (hi > limit)
        hi = limit;
    if (hi <= lo)
        return false;
    *pos = lo;
    *out = hi - lo;
    return true;
}

/* Where the square lies on the screen, clipped to it: false when it covers
 * no pixel there. */
static bool ScreenRect(const square &s, SDL_Rect *rect)
{
    /* Wide arithmetic: x - half and friends must not overflow for any centre. */
    Sint64 half = s.size / 2;
    Sint64 cx = s.x, cy = s.y;
    Sint64 left, top, width, height;

    if (cx + half < 0 || cy + half < 0 || cx - half > screen->w || cy - half > screen->h)
        return false;
    /* The square covers x - half ... x - half + size - 1. A side of zero or
     * less covers nothing; passing such a side (or a position beyond 16 bits)
     * straight to SDL would wrap into a rectangle somewhere else. */
    if (s.size <= 0)
        return false;
    if (!ClipSpan(cx - half, s.size, screen->w, &left, &width) ||
        !ClipSpan(cy - half, s.size, screen->h, &top, &height))
        return false;
    rect->x = (Sint16)left;
    rect->y = (Sint16)top;
    rect->w = (Uint16)width;
    rect->h = (Uint16)height;
    return true;
}

void square::Draw()
{
    static SDL_Rect rect;

    if (ScreenRect(*this, &rect))
        SDL_FillRect(screen, &rect, color);
}

/* A new square's colour, then its fill. Every square takes three draws,
 * one per component, in the order red, green, blue, so the pictures keep
 * their colours; only a square that fills some pixel has its colour mapped
 * to the screen's format (most of a picture's squares lie off the screen,
 * and the mapping changes nothing else), one that fills none keeps 0. */
static void ColorAndDraw(square *s)
{
    SDL_Rect rect;
    Uint8 r = (Uint8)qRand(0, 255);
    Uint8 g = (Uint8)qRand(0, 255);
    Uint8 b = (Uint8)qRand(0, 255);

    s->color = 0;
    if (ScreenRect(*s, &rect)) {
        s->color = SDL_MapRGB(screen->format, r, g, b);
        SDL_FillRect(screen, &rect, s->color);
    }
}

/* The work list keeps only the squares that will still be expanded, the
 * first `count` of them: later ones are drawn and forgotten, so a picture
 * needs memory for `count` squares, not for the 1 + 8 * count it draws.
 * All the room is asked for at once. When that fails the list grows by
 * doubling instead, and when a growth fails the squares it could not keep
 * are still drawn but never expanded: the picture ends early instead of the
 * program ending. */
struct worklist {
    square *items;
    int len;
    int cap;
    int want;   /* how many squares are worth keeping: count */
};

static void ListInit(worklist *l, int count)
{
    l->items = NULL;
    l->len = 0;
    l->cap = 0;
    l->want = count > 0 ? count : 0;
    if (l->want > 0 && (size_t)l->want <= (size_t)-1 / sizeof(square)) {
        l->items = (square *)malloc((size_t)l->want * sizeof(square));
        if (l->items != NULL)
            l->cap = l->want;
    }
}

static void ListAppend(worklist *l, const square *s)
{
    if (l->len >= l->want)
        return;
    if (l->len == l->cap) {
        int cap = l->cap > 0 ? l->cap : 64;
        square *grown;
        if (l->cap > 0)
            cap = l->cap <= l->want / 2 ? l->cap * 2 : l->want;
        if (cap > l->want)
            cap = l->want;
        if ((size_t)cap > (size_t)-1 / sizeof(square))
            return;
        grown = (square *)realloc(l->items, (size_t)cap * sizeof(square));
        if (grown == NULL) {
            l->want = l->len;   /* keep nothing more */
            return;
        }
        l->items = grown;
        l->cap = cap;
    }
    l->items[l->len++] = *s;
}

void DrawSierpinskiCarpet(point center, int size, int count)
{
    static const int dx[8] = { -1, 1, 0, 0, 1, -1, -1, 1 };
    static const int dy[8] = { 0, 0, -1, 1, 1, -1, 1, -1 };
    SDL_Rect all;
    worklist list;
    square sq;
    int i, k;

    all.x = 0;
    all.y = 0;
    all.w = (Uint16)screen->w;
    all.h = (Uint16)screen->h;
    SDL_FillRect(screen, &all, SDL_MapRGB(screen->format, 0, 0, 0));

    ListInit(&list, count);

    sq.x = center.x;
    sq.y = center.y;
    sq.size = size;
    ColorAndDraw(&sq);
    ListAppend(&list, &sq);

    /* Breadth-first: entry i is expanded only once it is in the list, so a
     * list that stopped growing ends the expansion where it stopped. */
    for (i = 0; i < count && i < list.len; ++i) {
        const square parent = list.items[i];
        Sint32 child = parent.size / 3;
        Sint32 d = WrapAdd(WrapAdd(parent.size / 2, child / 2), WrapAdd(child, 1));
        for (k = 0; k < 8; ++k) {
            sq.size = child;
            sq.x = WrapAdd(parent.x, WrapMul(dx[k], d));
            sq.y = WrapAdd(parent.y, WrapMul(dy[k], d));
            ColorAndDraw(&sq);
            ListAppend(&list, &sq);
        }
    }

    if (carpet_present != NULL)
        carpet_present();
    free(list.items);
}
