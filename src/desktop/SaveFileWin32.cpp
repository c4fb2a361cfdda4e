/* Saving's file primitives on Windows. */
#include "SaveFile.h"

#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <shlobj.h>

#include "SDL.h"

bool SavePicturesFolder(char *out, size_t size)
{
    char path[MAX_PATH];

    // CSIDL_FLAG_CREATE has the shell make the folder if it is missing. The shell call does not
    // set errno, so ENOENT is set here.
    if (SHGetFolderPathA(NULL, CSIDL_MYPICTURES | CSIDL_FLAG_CREATE, NULL, SHGFP_TYPE_CURRENT, path) != S_OK) {
        errno = ENOENT;
        return false;
    }
    SDL_snprintf(out, size, "%s", path);
    return true;
}

FILE *SaveCreateNew(const char *path)
{
    // _O_EXCL fails with EEXIST when anything is already at path, as on POSIX.
    int fd = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    FILE *f = fd < 0 ? NULL : _fdopen(fd, "wb");

    if (fd >= 0 && f == NULL)
        _close(fd);
    return f;
}

void SaveRemove(const char *path)
{
    _unlink(path);
}

bool SaveExists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

int SaveMoveNew(const char *from, const char *to)
{
    /* Windows' rename never replaces a file. */
    if (rename(from, to) == 0)
        return 0;
    // A failed rename reports EEXIST when the target now exists, otherwise rename's own errno.
    return SaveExists(to) ? EEXIST : errno;
}
