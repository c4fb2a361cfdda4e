#include "Save.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "PngWrite.h"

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

bool SaveInFolder(const char *folder, const struct tm *t, SDL_Surface *picture, const char *view,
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
        if (n > SAVE_SUFFIX_MAX) {
            Fail(reason, reasonSize, EEXIST);
            return false;
        }
        SaveName(file, sizeof file, t, n);
        if (!PathIn(final, sizeof final, folder, file, "") ||
            !PathIn(temp, sizeof temp, folder, file, ".part")) {
            Fail(reason, reasonSize, ENAMETOOLONG);
            return false;
        }
        if (SaveExists(final))
            continue;
        if ((f = SaveCreateNew(temp)) != NULL)
            break;
        if (errno != EEXIST) {
            Fail(reason, reasonSize, errno);
            return false;
        }
    }
    written = PngWrite(f, picture, view);
    error = errno;
    if (fclose(f) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        SaveRemove(temp);
        Fail(reason, reasonSize, error);
        return false;
    }
    /* Taken since it was looked up: the next name. */
    while ((error = SaveMoveNew(temp, final)) == EEXIST && n < SAVE_SUFFIX_MAX) {
        SaveName(file, sizeof file, t, ++n);
        if (!PathIn(final, sizeof final, folder, file, "")) {
            error = ENAMETOOLONG;
            break;
        }
    }
    if (error != 0) {
        SaveRemove(temp);
        Fail(reason, reasonSize, error);
        return false;
    }
    SDL_snprintf(name, nameSize, "%s", file);
    return true;
}

bool SavePicture(time_t now, SDL_Surface *picture, const char *view, char *name, size_t nameSize,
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
        if (SaveInFolder(folder, &t, picture, view, name, nameSize, reason, reasonSize))
            return true;
    } else {
        Fail(reason, reasonSize, errno);
    }
    /* The pictures folder's reason is the one to tell, should this fail too. */
    return SaveInFolder(".", &t, picture, view, name, nameSize, other, sizeof other);
}
