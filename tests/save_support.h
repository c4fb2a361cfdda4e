// For the save tests: the fixed moment they name pictures by, and
// SaveInFolder with its name and reason as strings.
#ifndef CARPET_TESTS_SAVE_SUPPORT_H
#define CARPET_TESTS_SAVE_SUPPORT_H

#include <ctime>
#include <filesystem>
#include <string>

#include "SDL.h"
#include "Save.h"

// 2026-12-13 04:05:06 local time: pictures saved then are named
// carpet-20261213-040506[-N].png.
inline std::tm SaveTestTime()
{
    std::tm t = {};
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 13;
    t.tm_hour = 4;
    t.tm_min = 5;
    t.tm_sec = 6;
    return t;
}

// SaveInFolder(FOLDER, WHEN, PICTURE, VIEW): whether it saved; the file's
// name in *NAME, and the reason it gave in *REASON when REASON is given.
inline bool SaveInto(const std::filesystem::path &folder, const std::tm &when, SDL_Surface *picture,
                     std::string *name, std::string *reason = nullptr, const char *view = nullptr)
{
    char n[256] = "", r[256] = "";
    const bool ok = SaveInFolder(folder.c_str(), &when, picture, view, n, sizeof n, r, sizeof r);
    *name = n;
    if (reason != nullptr)
        *reason = r;
    return ok;
}

#endif
