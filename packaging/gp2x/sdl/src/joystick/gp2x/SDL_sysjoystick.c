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

#ifdef SDL_JOYSTICK_GP2X

/* GP2X joystick driver: the handheld's stick and buttons as joystick 0,
 * "GP2X", with 19 buttons and no axes. A read() of /dev/GPIO gives a 32-bit
 * word (the machine's byte order) whose bit n is set while button n is
 * held: 0 up, 1 up-left, 2 left, 3 down-left, 4 down, 5 down-right,
 * 6 right, 7 up-right, 8 start, 9 select, 10 L, 11 R, 12 A, 13 B, 14 X,
 * 15 Y, 16 volume up, 17 volume down, 18 stick push. Each change of a bit
 * becomes a press or release event.
 *
 * The device gives the buttons as they are at the moment of the read, one
 * word per read; it is no queue. So each poll makes one read() of exactly
 * 4 bytes, on a descriptor opened non-blocking so a poll never stalls a
 * frame, and compares the word with the last one. Anything but a whole
 * word (no data yet, end of file, an error, a short read) leaves the
 * buttons as they were. A FIFO standing in for the device (the tests, or
 * anyone driving the program by hand) works the same way: each poll takes
 * the next word written, so a press and its release written one after the
 * other are seen in two polls, in order. */

#include <fcntl.h>
#include <unistd.h>

#include "SDL_events.h"
#include "SDL_joystick.h"
#include "../SDL_sysjoystick.h"
#include "../SDL_joystick_c.h"

#define GP2X_GPIO_PATH	"/dev/GPIO"
#define GP2X_BUTTONS	19

struct joystick_hwdata {
	int fd;
	Uint32 held;		/* the last word read */
};

/* One joystick when /dev/GPIO can be read. */
int SDL_SYS_JoystickInit(void)
{
	SDL_numjoysticks = (access(GP2X_GPIO_PATH, R_OK) == 0) ? 1 : 0;
	return(SDL_numjoysticks);
}

const char *SDL_SYS_JoystickName(int index)
{
	if (index != 0) {
		SDL_SetError("No joystick %d", index);
		return(NULL);
	}
	return("GP2X");
}

int SDL_SYS_JoystickOpen(SDL_Joystick *joystick)
{
	struct joystick_hwdata *hw;

	if (joystick->index != 0) {
		SDL_SetError("No joystick %d", joystick->index);
		return(-1);
	}
	hw = (struct joystick_hwdata *)SDL_malloc(sizeof(*hw));
	if (hw == NULL) {
		SDL_OutOfMemory();
		return(-1);
	}
	SDL_memset(hw, 0, sizeof(*hw));
	hw->fd = open(GP2X_GPIO_PATH, O_RDONLY | O_NONBLOCK);
	if (hw->fd < 0) {
		SDL_SetError("Couldn't open %s", GP2X_GPIO_PATH);
		SDL_free(hw);
		return(-1);
	}
	joystick->hwdata = hw;
	joystick->naxes = 0;
	joystick->nhats = 0;
	joystick->nballs = 0;
	joystick->nbuttons = GP2X_BUTTONS;
	return(0);
}

/* Press and release events for the buttons whose bit differs from the
 * last word. */
static void GP2X_Apply(SDL_Joystick *joystick, Uint32 word)
{
	struct joystick_hwdata *hw = joystick->hwdata;
	Uint32 changed = word ^ hw->held;
	int i;

	for (i = 0; i < GP2X_BUTTONS; ++i) {
		if (changed & ((Uint32)1 << i)) {
			SDL_PrivateJoystickButton(joystick, (Uint8)i,
				(word & ((Uint32)1 << i)) ? SDL_PRESSED : SDL_RELEASED);
		}
	}
	hw->held = word;
}

void SDL_SYS_JoystickUpdate(SDL_Joystick *joystick)
{
	struct joystick_hwdata *hw = joystick->hwdata;
	Uint32 word;
	ssize_t got;

	if (hw == NULL || hw->fd < 0) {
		return;
	}
	got = read(hw->fd, &word, sizeof(word));
	if (got == (ssize_t)sizeof(word)) {
		GP2X_Apply(joystick, word);
	}
}

void SDL_SYS_JoystickClose(SDL_Joystick *joystick)
{
	struct joystick_hwdata *hw = joystick->hwdata;

	if (hw != NULL) {
		if (hw->fd >= 0) {
			close(hw->fd);
		}
		SDL_free(hw);
		joystick->hwdata = NULL;
	}
}

void SDL_SYS_JoystickQuit(void)
{
	SDL_numjoysticks = 0;
}

#endif /* SDL_JOYSTICK_GP2X */
