/* Keeping the picture: F12 writes the 640x480 picture last drawn, pixel
 * for pixel, as carpet-YYYYMMDD-HHMMSS.png (local time) into the user's
 * pictures folder, or the current folder when that cannot be written, and
 * the window title says how it went for a few seconds.
 *
 * A file is written under a temporary name and then given its own, which
 * never replaces a file: a second picture in the same second is -2, then
 * -3, and a failed write leaves nothing behind under the final name. Saving
 * reads the clock for the name and nothing else: the generator and the view
 * are untouched, so the next picture is the one it would have been. */
#ifndef CARPET_SAVE_H
#define CARPET_SAVE_H

#include <stddef.h>
#include <time.h>

#include "SDL.h"

/* Longest path the module builds. */
#define SAVE_PATH_MAX 4096

/* The file name of the n-th picture (from 1) saved in the second t:
 * carpet-YYYYMMDD-HHMMSS.png, with -n before .png from the second on. */
void SaveName(char *out, size_t size, const struct tm *t, int n);

/* The user's pictures folder, created if missing: XDG_PICTURES_DIR from the
 * environment or from user-dirs.dirs, else ~/Pictures (Linux); the Pictures
 * known folder (Windows). False when there is none to be had. */
bool SavePicturesFolder(char *out, size_t size);

/* Writes picture into folder under the first free name for the second t.
 * Returns true with the file's name (without the folder) in name; false
 * with the reason in reason, leaving no file of its own behind. */
bool SaveInFolder(const char *folder, const struct tm *t, SDL_Surface *picture,
                  char *name, size_t nameSize, char *reason, size_t reasonSize);

/* Saves picture at local time now into the pictures folder, else the current
 * one; the same results as SaveInFolder. */
bool SavePicture(time_t now, SDL_Surface *picture, char *name, size_t nameSize,
                 char *reason, size_t reasonSize);

/* F12: saves screen's picture and puts "Saved <name>" or "Could not save:
 * <reason>" in the window title. */
void save_Picture(void);
/* Once a frame: about three seconds after a save, the title is the
 * program's own again. */
void save_Tick(void);

#endif
