/* Keeping the picture: writes the 640x480 picture last drawn, pixel for
 * pixel, as carpet-YYYYMMDD-HHMMSS.png (local time) into the user's
 * pictures folder, or the current folder when that cannot be written (F12,
 * in Window.cpp, which also puts the outcome in the title).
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
#include "SaveFile.h"

/* The most pictures one second can have: the suffix goes up to this. */
#define SAVE_SUFFIX_MAX 10000

/* The file name of the n-th picture (from 1) saved in the second t:
 * carpet-YYYYMMDD-HHMMSS.png, with -n before .png from the second on. */
void SaveName(char *out, size_t size, const struct tm *t, int n);

/* Writes picture into folder under the first free name for the second t,
 * with view (PngWrite's view chunk, NULL for none) in it. Returns true with
 * the file's name (without the folder) in name; false with the reason in
 * reason, leaving no file of its own behind. */
bool SaveInFolder(const char *folder, const struct tm *t, SDL_Surface *picture, const char *view,
                  char *name, size_t nameSize, char *reason, size_t reasonSize);

/* Saves picture at local time now into the pictures folder, else the current
 * one; the same results as SaveInFolder. */
bool SavePicture(time_t now, SDL_Surface *picture, const char *view, char *name, size_t nameSize,
                 char *reason, size_t reasonSize);

#endif
