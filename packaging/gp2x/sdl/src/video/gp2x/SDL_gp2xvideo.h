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

#ifndef _SDL_gp2xvideo_h
#define _SDL_gp2xvideo_h

#include "../SDL_sysvideo.h"

/* Hidden "this" pointer for the video functions */
#define _THIS	SDL_VideoDevice *this

/* The GP2X's screen: /dev/fb0, 320 x 240 pixels of RGB565, row after row. */
#define GP2X_FB_PATH	"/dev/fb0"
#define GP2X_WIDTH	320
#define GP2X_HEIGHT	240
#define GP2X_BPP	16
#define GP2X_PITCH	(GP2X_WIDTH * 2)
#define GP2X_FB_SIZE	(GP2X_PITCH * GP2X_HEIGHT)

struct SDL_PrivateVideoData {
	int fd;			/* /dev/fb0, or -1 */
	Uint8 *mapped;		/* its first GP2X_FB_SIZE bytes, or NULL */
	void *buffer;		/* the screen surface's pixels */
	SDL_Rect mode;		/* the one mode */
	SDL_Rect *modes[2];	/* ListModes' answer: mode, then NULL */
};

#endif /* _SDL_gp2xvideo_h */
