/* Saving's file primitives on POSIX systems. */
#include "SaveFile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "SDL.h"

/* Makes folder and the folders above it that are missing. */
static bool MakeFolders(const char *folder)
{
    char path[SAVE_PATH_MAX];
    struct stat st;
    size_t i, len = strlen(folder);

    // An empty folder or one too long for the buffer is refused before the copy.
    if (len == 0 || len >= sizeof path) {
        errno = ENAMETOOLONG;
        return false;
    }
    strcpy(path, folder);
    // Cuts the path at each '/' and at its end, so every prefix is checked in turn. For
    // "/home/a/Pictures" it checks "/home", "/home/a", then the whole path. Starting at 1 skips
    // the empty prefix before a leading '/'.
    for (i = 1; i <= len; ++i) {
        char c = path[i];
        if (c != '/' && c != '\0')
            continue;
        path[i] = '\0';
        if (stat(path, &st) != 0) {
            // EEXIST is accepted in case the folder appears between the stat and the mkdir.
            if (mkdir(path, 0777) != 0 && errno != EEXIST)
                return false;
        } else if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
        path[i] = c;
    }
    return true;
}

/* XDG_PICTURES_DIR as user-dirs.dirs sets it: "$HOME/..." or an absolute
 * path, in double quotes. */
static bool UserDirsPictures(const char *home, char *out, size_t size)
{
    char file[SAVE_PATH_MAX], line[SAVE_PATH_MAX];
    const char *config = getenv("XDG_CONFIG_HOME");
    const char *key = "XDG_PICTURES_DIR=";
    bool found = false;
    FILE *f;

    // A relative XDG_CONFIG_HOME is ignored, and the file under home is read instead.
    if (config != NULL && config[0] == '/')
        SDL_snprintf(file, sizeof file, "%s/user-dirs.dirs", config);
    else
        SDL_snprintf(file, sizeof file, "%s/.config/user-dirs.dirs", home);
    f = fopen(file, "r");
    if (f == NULL)
        return false;
    while (fgets(line, sizeof line, f) != NULL) {
        char *v = line, *end;
        // Leading blanks are skipped before the key is matched.
        while (*v == ' ' || *v == '\t')
            ++v;
        if (strncmp(v, key, strlen(key)) != 0)
            continue;
        v += strlen(key);
        // Only a quoted value is taken; a line with no closing quote is skipped.
        if (*v != '"' || (end = strchr(v + 1, '"')) == NULL)
            continue;
        *end = '\0';
        ++v;
        // $HOME counts only as a whole first part: "$HOME/Pics" becomes home plus "/Pics", while
        // "$HOMEX" is skipped.
        if (strncmp(v, "$HOME", 5) == 0 && (v[5] == '/' || v[5] == '\0'))
            SDL_snprintf(out, size, "%s%s", home, v + 5);
        else if (v[0] == '/')
            SDL_snprintf(out, size, "%s", v);
        else
            continue;
        found = true;   /* the last line for the key counts, as in a shell */
    }
    fclose(f);
    return found;
}

bool SavePicturesFolder(char *out, size_t size)
{
    const char *home = getenv("HOME");
    const char *env = getenv("XDG_PICTURES_DIR");

    // An absolute XDG_PICTURES_DIR in the environment comes before the config file and home.
    if (env != NULL && env[0] == '/')
        SDL_snprintf(out, size, "%s", env);
    else if (home == NULL || home[0] != '/') {
        errno = ENOENT;
        return false;
    } else if (!UserDirsPictures(home, out, size))
        SDL_snprintf(out, size, "%s/Pictures", home);
    return MakeFolders(out);
}

FILE *SaveCreateNew(const char *path)
{
    // O_EXCL makes the open fail with EEXIST when anything is already at path, including a
    // temporary name another save holds.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
    FILE *f = fd < 0 ? NULL : fdopen(fd, "wb");

    // The descriptor is closed if it could not be wrapped, so nothing leaks.
    if (fd >= 0 && f == NULL)
        close(fd);
    return f;
}

void SaveRemove(const char *path)
{
    unlink(path);
}

bool SaveExists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

int SaveMoveNew(const char *from, const char *to)
{
    /* A link fails rather than replace; rename would replace. */
    if (link(from, to) == 0) {
        // After the link, the file is reachable under both names, so the temporary one is dropped.
        unlink(from);
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    /* A file system without hard links (FAT): rename, having looked. */
    if (SaveExists(to))
        return EEXIST;
    // Without hard links, the existence check comes first and rename follows.
    return rename(from, to) == 0 ? 0 : errno;
}
