#include "Present.h"

#include <stdlib.h>
#include <string.h>

#include "Carpet.h"
#include "Desktop.h"

/* The desktop's size, and whether SDL scales full screen itself. */
static int pres_desktopW, pres_desktopH;
static bool pres_sdlScales;
static bool pres_full;
/* Classic SDL in full screen: the display surface and the box the picture
 * takes on it; NULL in a window. */
static SDL_Surface *pres_display;
static pres_box pres_shown;
/* The picture surface screen is while this module scales full screen:
 * screen must stay a 640x480 picture, and the window's surface goes with
 * the window. Made at the first switch and kept, holding the picture
 * across switches; in a window screen is the window's own surface, so a
 * windowed picture is flipped without a copy. */
static SDL_Surface *pres_picture;

int (SDLCALL *pres_toggleFullScreen)(SDL_Surface *surface) = SDL_WM_ToggleFullScreen;

pres_box PresentFit(int displayW, int displayH, int pictureW, int pictureH)
{
    pres_box b;

    /* Whichever side limits: compare the two shapes in 64 bits. */
    if ((Sint64)displayW * pictureH <= (Sint64)displayH * pictureW) {
        b.w = displayW;
        b.h = (int)((Sint64)displayW * pictureH / pictureW);
    } else {
        b.h = displayH;
        b.w = (int)((Sint64)displayH * pictureW / pictureH);
    }
    b.x = (displayW - b.w) / 2;
    b.y = (displayH - b.h) / 2;
    return b;
}

bool PresentToPicture(pres_box box, int pictureW, int pictureH, int dx, int dy,
                      double *x, double *y)
{
    *x = (dx - box.x + 0.5) * pictureW / box.w - 0.5;
    *y = (dy - box.y + 0.5) * pictureH / box.h - 0.5;
    return dx >= box.x && dx < box.x + box.w && dy >= box.y && dy < box.y + box.h;
}

/* Fills the part of display outside box with black. */
static void FillBars(SDL_Surface *display, pres_box box)
{
    SDL_Rect r[4];
    Uint32 black = SDL_MapRGB(display->format, 0, 0, 0);
    int i;

    r[0].x = 0; r[0].y = 0; r[0].w = (Uint16)display->w; r[0].h = (Uint16)box.y;
    r[1].x = 0; r[1].y = (Sint16)(box.y + box.h);
    r[1].w = (Uint16)display->w; r[1].h = (Uint16)(display->h - box.y - box.h);
    r[2].x = 0; r[2].y = (Sint16)box.y; r[2].w = (Uint16)box.x; r[2].h = (Uint16)box.h;
    r[3].x = (Sint16)(box.x + box.w); r[3].y = (Sint16)box.y;
    r[3].w = (Uint16)(display->w - box.x - box.w); r[3].h = (Uint16)box.h;
    for (i = 0; i < 4; ++i)
        if (r[i].w > 0 && r[i].h > 0)
            SDL_FillRect(display, &r[i], black);
}

/* Nearest-neighbour copy of from (already in to's format) into box of to:
 * display pixel d takes the picture pixel under its centre. Rows that take
 * the same picture row are copied from the one before. */
static void Scale(SDL_Surface *from, SDL_Surface *to, pres_box box)
{
    int bpp = from->format->BytesPerPixel;
    int *cols = (int *)malloc(sizeof(int) * (size_t)box.w);
    int x, y, lastRow = -1;
    Uint8 *last = NULL;

    if (cols == NULL)
        return;
    for (x = 0; x < box.w; ++x)
        cols[x] = (int)(((Sint64)2 * x + 1) * from->w / ((Sint64)2 * box.w));
    for (y = 0; y < box.h; ++y) {
        int row = (int)(((Sint64)2 * y + 1) * from->h / ((Sint64)2 * box.h));
        Uint8 *out = (Uint8 *)to->pixels + (box.y + y) * to->pitch + box.x * bpp;
        const Uint8 *in = (const Uint8 *)from->pixels + row * from->pitch;
        if (row == lastRow) {
            memcpy(out, last, (size_t)box.w * bpp);
        } else if (bpp == 4) {
            const Uint32 *in32 = (const Uint32 *)in;
            Uint32 *out32 = (Uint32 *)out;
            for (x = 0; x < box.w; ++x)
                out32[x] = in32[cols[x]];
        } else {
            for (x = 0; x < box.w; ++x)
                memcpy(out + x * bpp, in + cols[x] * bpp, (size_t)bpp);
        }
        last = out;
        lastRow = row;
    }
    free(cols);
}

void PresentScale(SDL_Surface *picture, SDL_Surface *display, pres_box box)
{
    SDL_Surface *from = picture;
    const SDL_PixelFormat *a = picture->format, *b = display->format;

    FillBars(display, box);
    /* A display in another channel order gets a converted copy. */
    if (a->BytesPerPixel != b->BytesPerPixel || a->Rmask != b->Rmask ||
        a->Gmask != b->Gmask || a->Bmask != b->Bmask) {
        from = SDL_ConvertSurface(picture, display->format, SDL_SWSURFACE);
        if (from == NULL)
            return;
    }
    if (SDL_MUSTLOCK(display) && SDL_LockSurface(display) < 0) {
        if (from != picture)
            SDL_FreeSurface(from);
        return;
    }
    if (!SDL_MUSTLOCK(from) || SDL_LockSurface(from) == 0) {
        Scale(from, display, box);
        if (SDL_MUSTLOCK(from))
            SDL_UnlockSurface(from);
    }
    if (SDL_MUSTLOCK(display))
        SDL_UnlockSurface(display);
    if (from != picture)
        SDL_FreeSurface(from);
}

void pres_Prepare(void)
{
    /* A variable other SDLs ignore; putenv keeps the string, so static. */
    static char nearest[] = "SDL12COMPAT_SCALE_METHOD=nearest";

    if (SDL_getenv("SDL12COMPAT_SCALE_METHOD") == NULL)
        SDL_putenv(nearest);
}

bool PresentSdlScales(const SDL_version *linked)
{
    return linked != NULL && linked->major == 1 && linked->minor == 2 && linked->patch >= 50;
}

void pres_Init(int desktopW, int desktopH, bool sdlScales)
{
    pres_desktopW = desktopW > 0 ? desktopW : DESK_WIDTH;
    pres_desktopH = desktopH > 0 ? desktopH : DESK_HEIGHT;
    pres_sdlScales = sdlScales;
    pres_full = false;
    pres_display = NULL;
    if (pres_picture != NULL)
        SDL_FreeSurface(pres_picture);
    pres_picture = NULL;
}

bool pres_FullScreen(void)
{
    return pres_full;
}

/* The picture (screen, which is pres_picture here), scaled, on the
 * full-screen display. */
static void ShowPicture(void)
{
    PresentScale(screen, pres_display, pres_shown);
    SDL_Flip(pres_display);
}

void pres_Present(void)
{
    /* A display of this module's only in classic SDL's full screen; in a
     * window, and in full screen where SDL scales, screen is the display. */
    if (pres_display != NULL)
        ShowPicture();
    else
        SDL_Flip(screen);
    SDL_Delay(1);
}

/* The window again, showing the picture; screen is the window's surface. */
static bool OpenWindow(void)
{
    if (desk_OpenWindow() == NULL)
        return false;
    if (pres_picture != NULL)
        SDL_BlitSurface(pres_picture, NULL, screen, NULL);
    SDL_Flip(screen);
    pres_display = NULL;
    return true;
}

/* The desktop-sized display, the renderer drawing into the picture. */
static bool OpenFullScreen(void)
{
    SDL_Surface *d = SDL_SetVideoMode(pres_desktopW, pres_desktopH, DESK_BPP, SDL_FULLSCREEN);

    pres_display = NULL;
    if (d == NULL)
        return false;
    pres_display = d;
    pres_shown = PresentFit(d->w, d->h, DESK_WIDTH, DESK_HEIGHT);
    screen = pres_picture;
    ShowPicture();
    return true;
}

/* Neither the window nor full screen could be set again: with nothing on
 * the screen the user could not even close it, so it ends as it does when
 * the window cannot be opened at start. */
static void NoDisplay(void)
{
    desk_Fatal(2, DESK_MODE_FAILED);
}

bool pres_Toggle(void)
{
    if (pres_sdlScales) {
        if (!pres_toggleFullScreen(screen))
            return false;
        pres_full = !pres_full;
        /* sdl12-compat shows nothing in the new size until the next flip:
         * until then the screen keeps what the old one left. */
        SDL_Flip(screen);
        return true;
    }
    if (!pres_full) {
        /* The window's surface goes with the window: keep its picture. */
        if (pres_picture == NULL) {
            const SDL_PixelFormat *f = screen->format;
            pres_picture = SDL_CreateRGBSurface(SDL_SWSURFACE, DESK_WIDTH, DESK_HEIGHT, DESK_BPP,
                                                f->Rmask, f->Gmask, f->Bmask, 0);
            if (pres_picture == NULL)
                return false;
        }
        SDL_BlitSurface(screen, NULL, pres_picture, NULL);
        if (OpenFullScreen()) {
            pres_full = true;
            return true;
        }
        /* A refused mode may have taken the window with it. */
        if (!OpenWindow())
            NoDisplay();
        return false;
    }
    if (OpenWindow()) {
        pres_full = false;
        return true;
    }
    if (!OpenFullScreen())
        NoDisplay();
    return false;
}

bool pres_Pointer(int sx, int sy, double *x, double *y)
{
    /* In a window (or where SDL scales) the pointer is on the picture. */
    static const pres_box whole = { 0, 0, DESK_WIDTH, DESK_HEIGHT };

    return PresentToPicture(pres_display != NULL ? pres_shown : whole, DESK_WIDTH, DESK_HEIGHT,
                            sx, sy, x, y);
}
