/*
    SDL - Simple DirectMedia Layer
    Copyright (C) 1997-2012 Sam Lantinga

    This library is free software; you can redistribute it and/or
    modify it under the terms of the GNU Lesser General Public
    License as published by the Free Software Foundation; either
    version 2.1 of the License, or (at your option) any later version.

    This library is distributed in the hope that it will be useful,
    but WITHOUT ANY WARRANTY; without even the implied warranty of
    MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.  See the GNU
    Lesser General Public License for more details.

    You should have received a copy of the GNU Lesser General Public
    License along with this library; if not, write to the Free Software
    Foundation, Inc., 51 Franklin St, Fifth Floor, Boston, MA  02110-1301  USA

    Sam Lantinga
    slouken@libsdl.org
*/
#include "SDL_config.h"

/* GP2X video driver, modelled on the dummy driver. The screen is the
 * framebuffer device /dev/fb0, which the kernel sets up as 320 x 240
 * pixels of RGB565: the driver maps its 153,600 bytes and draws nothing
 * else. It needs no console, no keyboard and no framebuffer ioctl, which
 * SDL's fbcon driver would want. The screen surface is a software surface
 * in memory; UpdateRects copies the rectangles given to the mapping, so
 * SDL_Flip and SDL_UpdateRect show what was drawn. There is no keyboard
 * or mouse: the buttons are the joystick of src/joystick/gp2x. */

#include <fcntl.h>
#include <unistd.h>
#include <sys/mman.h>

#include "SDL_video.h"
#include "SDL_mouse.h"
#include "../SDL_sysvideo.h"
#include "../SDL_pixels_c.h"
#include "../../events/SDL_events_c.h"

#include "SDL_gp2xvideo.h"

#define GP2XVID_DRIVER_NAME "gp2x"

static int GP2X_VideoInit(_THIS, SDL_PixelFormat *vformat);
static SDL_Rect **GP2X_ListModes(_THIS, SDL_PixelFormat *format, Uint32 flags);
static SDL_Surface *GP2X_SetVideoMode(_THIS, SDL_Surface *current, int width, int height, int bpp, Uint32 flags);
static int GP2X_SetColors(_THIS, int firstcolor, int ncolors, SDL_Color *colors);
static void GP2X_VideoQuit(_THIS);
static int GP2X_AllocHWSurface(_THIS, SDL_Surface *surface);
static int GP2X_LockHWSurface(_THIS, SDL_Surface *surface);
static void GP2X_UnlockHWSurface(_THIS, SDL_Surface *surface);
static void GP2X_FreeHWSurface(_THIS, SDL_Surface *surface);
static void GP2X_UpdateRects(_THIS, int numrects, SDL_Rect *rects);
static void GP2X_InitOSKeymap(_THIS);
static void GP2X_PumpEvents(_THIS);

/* Available where the framebuffer device can be opened for writing. */
static int GP2X_Available(void)
{
	int fd = open(GP2X_FB_PATH, O_RDWR);
	if (fd < 0) {
		return(0);
	}
	close(fd);
	return(1);
}

static void GP2X_DeleteDevice(SDL_VideoDevice *device)
{
	SDL_free(device->hidden);
	SDL_free(device);
}

static SDL_VideoDevice *GP2X_CreateDevice(int devindex)
{
	SDL_VideoDevice *device;

	device = (SDL_VideoDevice *)SDL_malloc(sizeof(SDL_VideoDevice));
	if ( device ) {
		SDL_memset(device, 0, (sizeof *device));
		device->hidden = (struct SDL_PrivateVideoData *)
				SDL_malloc((sizeof *device->hidden));
	}
	if ( (device == NULL) || (device->hidden == NULL) ) {
		SDL_OutOfMemory();
		if ( device ) {
			SDL_free(device);
		}
		return(0);
	}
	SDL_memset(device->hidden, 0, (sizeof *device->hidden));
	device->hidden->fd = -1;

	device->VideoInit = GP2X_VideoInit;
	device->ListModes = GP2X_ListModes;
	device->SetVideoMode = GP2X_SetVideoMode;
	device->CreateYUVOverlay = NULL;
	device->SetColors = GP2X_SetColors;
	device->UpdateRects = GP2X_UpdateRects;
	device->VideoQuit = GP2X_VideoQuit;
	device->AllocHWSurface = GP2X_AllocHWSurface;
	device->CheckHWBlit = NULL;
	device->FillHWRect = NULL;
	device->SetHWColorKey = NULL;
	device->SetHWAlpha = NULL;
	device->LockHWSurface = GP2X_LockHWSurface;
	device->UnlockHWSurface = GP2X_UnlockHWSurface;
	device->FlipHWSurface = NULL;
	device->FreeHWSurface = GP2X_FreeHWSurface;
	device->SetCaption = NULL;
	device->SetIcon = NULL;
	device->IconifyWindow = NULL;
	device->GrabInput = NULL;
	device->GetWMInfo = NULL;
	device->InitOSKeymap = GP2X_InitOSKeymap;
	device->PumpEvents = GP2X_PumpEvents;

	device->free = GP2X_DeleteDevice;

	return device;
}

VideoBootStrap GP2X_bootstrap = {
	GP2XVID_DRIVER_NAME, "GP2X framebuffer (/dev/fb0, 320x240 RGB565)",
	GP2X_Available, GP2X_CreateDevice
};

static int GP2X_VideoInit(_THIS, SDL_PixelFormat *vformat)
{
	struct SDL_PrivateVideoData *hw = this->hidden;
	void *map;

	hw->fd = open(GP2X_FB_PATH, O_RDWR);
	if (hw->fd < 0) {
		SDL_SetError("Couldn't open %s", GP2X_FB_PATH);
		return(-1);
	}
	map = mmap(NULL, GP2X_FB_SIZE, PROT_READ | PROT_WRITE, MAP_SHARED, hw->fd, 0);
	if (map == MAP_FAILED) {
		SDL_SetError("Couldn't map %s", GP2X_FB_PATH);
		close(hw->fd);
		hw->fd = -1;
		return(-1);
	}
	hw->mapped = (Uint8 *)map;

	hw->mode.x = 0;
	hw->mode.y = 0;
	hw->mode.w = GP2X_WIDTH;
	hw->mode.h = GP2X_HEIGHT;
	hw->modes[0] = &hw->mode;
	hw->modes[1] = NULL;

	vformat->BitsPerPixel = GP2X_BPP;
	vformat->BytesPerPixel = 2;
	vformat->Rmask = 0xF800;
	vformat->Gmask = 0x07E0;
	vformat->Bmask = 0x001F;
	vformat->Amask = 0;
	this->info.current_w = GP2X_WIDTH;
	this->info.current_h = GP2X_HEIGHT;
	return(0);
}

/* The one mode, at 16 bits; SDL converts from a shadow surface for others. */
static SDL_Rect **GP2X_ListModes(_THIS, SDL_PixelFormat *format, Uint32 flags)
{
	if (format->BitsPerPixel != GP2X_BPP) {
		return(NULL);
	}
	return(this->hidden->modes);
}

static SDL_Surface *GP2X_SetVideoMode(_THIS, SDL_Surface *current,
				int width, int height, int bpp, Uint32 flags)
{
	struct SDL_PrivateVideoData *hw = this->hidden;

	if ( (width != GP2X_WIDTH) || (height != GP2X_HEIGHT) || (bpp != GP2X_BPP) ) {
		SDL_SetError("The GP2X screen has only 320x240x16");
		return(NULL);
	}
	if ( hw->buffer == NULL ) {
		hw->buffer = SDL_malloc(GP2X_FB_SIZE);
		if ( hw->buffer == NULL ) {
			SDL_OutOfMemory();
			return(NULL);
		}
	}
	SDL_memset(hw->buffer, 0, GP2X_FB_SIZE);

	if ( ! SDL_ReallocFormat(current, GP2X_BPP, 0xF800, 0x07E0, 0x001F, 0) ) {
		SDL_SetError("Couldn't allocate new pixel format for requested mode");
		return(NULL);
	}
	current->flags = flags & SDL_FULLSCREEN;
	current->w = GP2X_WIDTH;
	current->h = GP2X_HEIGHT;
	current->pitch = GP2X_PITCH;
	current->pixels = hw->buffer;

	/* The screen starts black, as the surface does. */
	SDL_memset(hw->mapped, 0, GP2X_FB_SIZE);
	return(current);
}

/* No hardware surfaces besides the screen. */
static int GP2X_AllocHWSurface(_THIS, SDL_Surface *surface)
{
	return(-1);
}

static void GP2X_FreeHWSurface(_THIS, SDL_Surface *surface)
{
}

static int GP2X_LockHWSurface(_THIS, SDL_Surface *surface)
{
	return(0);
}

static void GP2X_UnlockHWSurface(_THIS, SDL_Surface *surface)
{
}

/* Copies LEN bytes from FROM to TO (not overlapping) in blocks of 32 bytes,
 * eight registers loaded and stored at a time (ldm/stm, as old as ARMv4T),
 * where the C library's memcpy moves a word at a time: a flip moves the whole
 * screen, 4,800 blocks. The bytes up to TO's first word boundary go one by
 * one, those after the last block by memcpy; pointers that can never be
 * word-aligned together go to memcpy whole. */
static void GP2X_CopyBlocks(Uint8 *to, const Uint8 *from, size_t len)
{
#if defined(__GNUC__) && defined(__arm__) && !defined(__thumb__)
	size_t blocks;

	if ( (((uintptr_t)to ^ (uintptr_t)from) & 3) == 0 ) {
		while ( (len > 0) && (((uintptr_t)to & 3) != 0) ) {
			*to++ = *from++;
			--len;
		}
		blocks = len >> 5;
		if ( blocks > 0 ) {
			__asm__ __volatile__ (
				"1:\n\t"
				"ldmia %[from]!, {r3-r10}\n\t"
				"stmia %[to]!, {r3-r10}\n\t"
				"subs %[blocks], %[blocks], #1\n\t"
				"bne 1b"
				: [to] "+r" (to), [from] "+r" (from), [blocks] "+r" (blocks)
				:
				: "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "cc", "memory");
			len &= 31;
		}
	}
#endif
	if ( len > 0 ) {
		SDL_memcpy(to, from, len);
	}
}

/* Copies each rectangle (SDL has clipped them to the screen) row by row;
 * a rectangle as wide as the screen is one copy. */
static void GP2X_UpdateRects(_THIS, int numrects, SDL_Rect *rects)
{
	struct SDL_PrivateVideoData *hw = this->hidden;
	const Uint8 *from = (const Uint8 *)hw->buffer;
	int i, y;

	if ( (hw->mapped == NULL) || (from == NULL) ) {
		return;
	}
	for (i = 0; i < numrects; ++i) {
		const SDL_Rect *r = &rects[i];
		size_t offset = (size_t)r->y * GP2X_PITCH + (size_t)r->x * 2;
		size_t len = (size_t)r->w * 2;

		if ( (r->w == 0) || (r->h == 0) ) {
			continue;
		}
		if ( r->w == GP2X_WIDTH ) {
			GP2X_CopyBlocks(hw->mapped + offset, from + offset, (size_t)r->h * GP2X_PITCH);
			continue;
		}
		for (y = 0; y < r->h; ++y) {
			GP2X_CopyBlocks(hw->mapped + offset, from + offset, len);
			offset += GP2X_PITCH;
		}
	}
}

static int GP2X_SetColors(_THIS, int firstcolor, int ncolors, SDL_Color *colors)
{
	return(1);
}

/* No keyboard, no mouse, no window: nothing to translate or pump. */
static void GP2X_InitOSKeymap(_THIS)
{
}

static void GP2X_PumpEvents(_THIS)
{
}

/* May be called from SDL_Quit in an exit handler, in the middle of another
 * video call: only releases what is there. The pixels belong to the
 * driver, so they are taken off the surface before SDL frees it. */
static void GP2X_VideoQuit(_THIS)
{
	struct SDL_PrivateVideoData *hw = this->hidden;

	if ( (this->screen != NULL) && (this->screen->pixels == hw->buffer) ) {
		this->screen->pixels = NULL;
	}
	if ( hw->buffer != NULL ) {
		SDL_free(hw->buffer);
		hw->buffer = NULL;
	}
	if ( hw->mapped != NULL ) {
		munmap(hw->mapped, GP2X_FB_SIZE);
		hw->mapped = NULL;
	}
	if ( hw->fd >= 0 ) {
		close(hw->fd);
		hw->fd = -1;
	}
}
