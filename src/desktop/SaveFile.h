/* The file primitives saving is built on, one implementation per system:
 * SaveFilePosix.cpp and SaveFileWin32.cpp, chosen by the build. Each sets
 * errno when it fails. A test links a stand-in of its own in their place. */
#ifndef CARPET_SAVEFILE_H
#define CARPET_SAVEFILE_H

#include <stddef.h>
#include <stdio.h>

/* Longest path the save module builds. */
#define SAVE_PATH_MAX 4096

/* The user's pictures folder, created if missing: XDG_PICTURES_DIR from the
 * environment or from user-dirs.dirs, else ~/Pictures (POSIX); the Pictures
 * known folder (Windows). False when there is none to be had. */
bool SavePicturesFolder(char *out, size_t size);
/* Creates path for writing in binary; NULL (errno EEXIST) if anything is
 * there already. */
FILE *SaveCreateNew(const char *path);
/* Removes the file at path, if it can. */
void SaveRemove(const char *path);
/* Something is there (a folder that cannot be read shows nothing: the
 * write that follows tells why). */
bool SaveExists(const char *path);
/* Gives from the name to, never replacing a file: 0, or an errno value
 * (EEXIST when to was taken meanwhile). */
int SaveMoveNew(const char *from, const char *to);

#endif
