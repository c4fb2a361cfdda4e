/* Where the desktop program's 640x480 picture goes on the display: the
 * program's present step, pres_Present.
 *
 * In a window the picture is the display: the renderer draws into the
 * window's surface and pres_Present flips it. In full screen the display
 * takes the desktop's size as it is (the mode is not changed) and the
 * picture is shown as large as fits with its 4:3 shape kept, scaled
 * nearest-neighbour so the squares stay sharp, with black bars around it.
 * sdl12-compat scales a 640x480 surface over the whole screen by itself, so
 * there full screen is its toggle and pres_Present flips as in a window.
 * Classic SDL 1.2 cannot (on X11 its toggle centres the picture unscaled,
 * on Windows there is none), so there screen is a 640x480 picture surface
 * of this module's while in full screen, and pres_Present scales it onto
 * the full-screen display surface. Either way screen is always the 640x480
 * picture the renderer draws into. */
#ifndef CARPET_PRESENT_H
#define CARPET_PRESENT_H

#include "SDL.h"

/* A rectangle of the display, in display pixels. */
struct pres_box {
    int x, y, w, h;
};

/* The largest box of the picture's shape that fits in the display, centred
 * (an odd pixel left over goes to the right or bottom bar). */
pres_box PresentFit(int displayW, int displayH, int pictureW, int pictureH);
/* The picture position under display pixel (dx, dy) of a picture of
 * pictureW x pictureH shown in box, in picture pixels with fractions (the
 * centre of a display pixel). True when the pixel shows the picture, false
 * on a bar; *x and *y are set either way, continuing the same scale, so a
 * drag that goes over a bar keeps the point under the pointer. */
bool PresentToPicture(pres_box box, int pictureW, int pictureH, int dx, int dy,
                      double *x, double *y);
/* Copies picture into box of display, nearest-neighbour, and makes the rest
 * of display black. The display's surface must have the picture's pixel
 * size (the two may differ in channel order). */
void PresentScale(SDL_Surface *picture, SDL_Surface *display, pres_box box);

/* Before SDL_Init: asks an SDL that scales full screen by itself for sharp
 * pixels, unless the user's environment already says how. */
void pres_Prepare(void);
/* True for an SDL that scales full screen by itself: sdl12-compat, which
 * reports version 1.2.50 and later (classic SDL 1.2 ended at 1.2.15). */
bool PresentSdlScales(const SDL_version *linked);
/* After SDL_Init, before the window: the desktop's size, which full screen
 * takes (SDL_GetVideoInfo reports it until the first video mode is set); a
 * size of 0 means unknown, and full screen then takes the picture's. And
 * which full screen applies: SDL's own scaling (sdlScales) or this
 * module's. */
void pres_Init(int desktopW, int desktopH, bool sdlScales);
/* The desktop's present step (carpet_present): puts screen's picture on the
 * display (flips the window, or scales onto the full-screen display, or
 * flips under SDL's own scaling), then pauses 1 ms. */
void pres_Present(void);
/* SDL's own full-screen toggle, which pres_Toggle calls where SDL scales:
 * SDL_WM_ToggleFullScreen, unless a test puts a stand-in here. */
extern int (SDLCALL *pres_toggleFullScreen)(SDL_Surface *surface);
/* Switches between the window and full screen, keeping the picture. False
 * when SDL refused, and the program goes on as it was. */
bool pres_Toggle(void);
/* True in full screen. */
bool pres_FullScreen(void);
/* The picture position under the pointer at (sx, sy), as SDL reports it;
 * false when the pointer is on a bar. */
bool pres_Pointer(int sx, int sy, double *x, double *y);

#endif
