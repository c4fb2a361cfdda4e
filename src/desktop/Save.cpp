#include "Save.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef _WIN32
#include <io.h>
#include <shlobj.h>
#else
#include <unistd.h>
#endif

#include "Carpet.h"
#include "Desktop.h"
#include "PngWrite.h"

/* Whether the title shows a save's outcome, and since when. */
static bool save_titleShown;
static time_t save_titleSince;

void SaveName(char *out, size_t size, const struct tm *t, int n)
{
    char stamp[32];

    if (strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", t) == 0)
        strcpy(stamp, "00000000-000000");
    if (n <= 1)
        SDL_snprintf(out, size, "carpet-%s.png", stamp);
    else
        SDL_snprintf(out, size, "carpet-%s-%d.png", stamp, n);
}

#ifndef _WIN32
/* Makes folder and the folders above it that are missing. */
static bool MakeFolders(const char *folder)
{
    char path[SAVE_PATH_MAX];
    struct stat st;
    size_t i, len = strlen(folder);

    if (len == 0 || len >= sizeof path) {
        errno = ENAMETOOLONG;
        return false;
    }
    strcpy(path, folder);
    for (i = 1; i <= len; ++i) {
        char c = path[i];
        if (c != '/' && c != '\0')
            continue;
        path[i] = '\0';
        if (stat(path, &st) != 0) {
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

    if (config != NULL && config[0] == '/')
        SDL_snprintf(file, sizeof file, "%s/user-dirs.dirs", config);
    else
        SDL_snprintf(file, sizeof file, "%s/.config/user-dirs.dirs", home);
    f = fopen(file, "r");
    if (f == NULL)
        return false;
    while (fgets(line, sizeof line, f) != NULL) {
        char *v = line, *end;
        while (*v == ' ' || *v == '\t')
            ++v;
        if (strncmp(v, key, strlen(key)) != 0)
            continue;
        v += strlen(key);
        if (*v != '"' || (end = strchr(v + 1, '"')) == NULL)
            continue;
        *end = '\0';
        ++v;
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
#endif

bool SavePicturesFolder(char *out, size_t size)
{
#ifdef _WIN32
    char path[MAX_PATH];

    if (SHGetFolderPathA(NULL, CSIDL_MYPICTURES | CSIDL_FLAG_CREATE, NULL, SHGFP_TYPE_CURRENT, path) != S_OK) {
        errno = ENOENT;
        return false;
    }
    SDL_snprintf(out, size, "%s", path);
    return true;
#else
    const char *home = getenv("HOME");
    const char *env = getenv("XDG_PICTURES_DIR");

    if (env != NULL && env[0] == '/')
        SDL_snprintf(out, size, "%s", env);
    else if (home == NULL || home[0] != '/') {
        errno = ENOENT;
        return false;
    } else if (!UserDirsPictures(home, out, size))
        SDL_snprintf(out, size, "%s/Pictures", home);
    return MakeFolders(out);
#endif
}

/* Creates path for writing; fails if anything is there already. */
static FILE *CreateNew(const char *path)
{
#ifdef _WIN32
    int fd = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    FILE *f = fd < 0 ? NULL : _fdopen(fd, "wb");
    if (fd >= 0 && f == NULL)
        _close(fd);
#else
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0666);
    FILE *f = fd < 0 ? NULL : fdopen(fd, "wb");
    if (fd >= 0 && f == NULL)
        close(fd);
#endif
    return f;
}

static void Remove(const char *path)
{
#ifdef _WIN32
    _unlink(path);
#else
    unlink(path);
#endif
}

/* Something is there (a folder that cannot be read shows nothing: the
 * write that follows tells why). */
static bool Exists(const char *path)
{
    struct stat st;
    return stat(path, &st) == 0;
}

/* Gives from the name to, which must not exist: 0, or an errno value
 * (EEXIST when to was taken meanwhile). */
static int MoveNew(const char *from, const char *to)
{
#ifdef _WIN32
    /* Windows' rename never replaces a file. */
    if (rename(from, to) == 0)
        return 0;
    return Exists(to) ? EEXIST : errno;
#else
    /* A link fails rather than replace; rename would replace. */
    if (link(from, to) == 0) {
        unlink(from);
        return 0;
    }
    if (errno == EEXIST)
        return EEXIST;
    /* A file system without hard links (FAT): rename, having looked. */
    if (Exists(to))
        return EEXIST;
    return rename(from, to) == 0 ? 0 : errno;
#endif
}

/* folder/name, or folder/.name plus suffix for a temporary name; false
 * when that does not fit in size. */
static bool PathIn(char *out, size_t size, const char *folder, const char *name, const char *suffix)
{
    int n = SDL_snprintf(out, size, "%s/%s%s%s", folder, suffix[0] != '\0' ? "." : "", name, suffix);
    return n >= 0 && (size_t)n < size;
}

static void Fail(char *reason, size_t size, int error)
{
    SDL_snprintf(reason, size, "%s", strerror(error));
}

bool SaveInFolder(const char *folder, const struct tm *t, SDL_Surface *picture,
                  char *name, size_t nameSize, char *reason, size_t reasonSize)
{
    char file[256], final[SAVE_PATH_MAX], temp[SAVE_PATH_MAX];
    FILE *f;
    bool written;
    int n = 1, error;

    /* The first name nobody has, with a temporary name beside it that no
     * picture gets: held by another save (or left by one that was killed),
     * it passes the name on to the next. */
    for (;; ++n) {
        if (n > 10000) {
            Fail(reason, reasonSize, EEXIST);
            return false;
        }
        SaveName(file, sizeof file, t, n);
        if (!PathIn(final, sizeof final, folder, file, "") ||
            !PathIn(temp, sizeof temp, folder, file, ".part")) {
            Fail(reason, reasonSize, ENAMETOOLONG);
            return false;
        }
        if (Exists(final))
            continue;
        if ((f = CreateNew(temp)) != NULL)
            break;
        if (errno != EEXIST) {
            Fail(reason, reasonSize, errno);
            return false;
        }
    }
    written = PngWrite(f, picture);
    error = errno;
    if (fclose(f) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        Remove(temp);
        Fail(reason, reasonSize, error);
        return false;
    }
    /* Taken since it was looked up: the next name. */
    while ((error = MoveNew(temp, final)) == EEXIST && n < 10000) {
        SaveName(file, sizeof file, t, ++n);
        if (!PathIn(final, sizeof final, folder, file, "")) {
            error = ENAMETOOLONG;
            break;
        }
    }
    if (error != 0) {
        Remove(temp);
        Fail(reason, reasonSize, error);
        return false;
    }
    SDL_snprintf(name, nameSize, "%s", file);
    return true;
}

bool SavePicture(time_t now, SDL_Surface *picture, char *name, size_t nameSize,
                 char *reason, size_t reasonSize)
{
    char folder[SAVE_PATH_MAX], other[256];
    const struct tm *local = localtime(&now);
    struct tm t;

    if (local == NULL) {
        Fail(reason, reasonSize, EINVAL);
        return false;
    }
    t = *local;
    if (SavePicturesFolder(folder, sizeof folder)) {
        if (SaveInFolder(folder, &t, picture, name, nameSize, reason, reasonSize))
            return true;
    } else {
        Fail(reason, reasonSize, errno);
    }
    /* The pictures folder's reason is the one to tell, should this fail too. */
    return SaveInFolder(".", &t, picture, name, nameSize, other, sizeof other);
}

void save_Picture(void)
{
    char name[256], reason[256], title[600];

    if (SavePicture(time(NULL), screen, name, sizeof name, reason, sizeof reason))
        SDL_snprintf(title, sizeof title, "Saved %s", name);
    else
        SDL_snprintf(title, sizeof title, "Could not save: %s", reason);
    SDL_WM_SetCaption(title, NULL);
    save_titleShown = true;
    save_titleSince = time(NULL);
}

void save_Tick(void)
{
    time_t now;

    if (!save_titleShown)
        return;
    now = time(NULL);
    /* Whole seconds: shown for three to four. A clock set back ends it too. */
    if (now - save_titleSince > 3 || now < save_titleSince) {
        SDL_WM_SetCaption(DESK_TITLE, NULL);
        save_titleShown = false;
    }
}
