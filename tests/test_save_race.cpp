// Saving when another program takes a name between the look-up and the
// move: SaveInFolder over stand-ins of the file primitives (this file
// defines SaveFile.h's functions in place of the system's), which write real
// files into a scratch folder but can make a final name turn up taken at the
// moment the save moves its file there, as a second saver would.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "SDL.h"
#include "Save.h"
#include "SaveFile.h"
#include "save_support.h"

namespace fs = std::filesystem;

namespace {

// How many moves in a row find their final name taken (-1: every one), and
// the names so taken, which the stand-ins then report as there.
int racesLeft;
std::set<std::string> takenByOthers;

}  // namespace

bool SavePicturesFolder(char *, size_t)
{
    errno = ENOENT;
    return false;
}

FILE *SaveCreateNew(const char *path)
{
    if (takenByOthers.count(path) != 0) {
        errno = EEXIST;
        return nullptr;
    }
    return std::fopen(path, "wbx");
}

void SaveRemove(const char *path) { std::remove(path); }

bool SaveExists(const char *path)
{
    struct stat st;
    return takenByOthers.count(path) != 0 || stat(path, &st) == 0;
}

int SaveMoveNew(const char *from, const char *to)
{
    if (racesLeft != 0) {
        if (racesLeft > 0)
            --racesLeft;
        takenByOthers.insert(to);
    }
    if (SaveExists(to))
        return EEXIST;
    return std::rename(from, to) == 0 ? 0 : errno;
}

namespace {

class SaveRace : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/carpet-save-race.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        racesLeft = 0;
        takenByOthers.clear();
        picture = SDL_CreateRGBSurface(SDL_SWSURFACE, 640, 480, 32, 0xff0000, 0xff00, 0xff, 0);
        ASSERT_NE(picture, nullptr) << SDL_GetError();
    }
    void TearDown() override
    {
        SDL_FreeSurface(picture);
        fs::remove_all(dir);
    }

    std::vector<std::string> Files() const
    {
        std::vector<std::string> out;
        for (const auto &e : fs::directory_iterator(dir))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    bool Save(std::string *name, std::string *reason) { return SaveInto(dir, when, picture, name, reason); }

    fs::path dir;
    SDL_Surface *picture = nullptr;
    std::tm when = SaveTestTime();
};

TEST_F(SaveRace, ANameTakenBeforeTheMoveGoesToTheNextFreeOne)
{
    struct Case {
        int races;
        const char *name;
    } cases[] = {
        {1, "carpet-20261213-040506-2.png"},
        {3, "carpet-20261213-040506-4.png"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.races);
        for (const auto &e : fs::directory_iterator(dir))
            fs::remove(e.path());
        takenByOthers.clear();
        racesLeft = c.races;
        std::string name, reason;
        ASSERT_TRUE(Save(&name, &reason)) << reason;
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(takenByOthers.size(), static_cast<size_t>(c.races));
        EXPECT_EQ(Files(), std::vector<std::string>{c.name}) << "no temporary file left";
        EXPECT_GT(fs::file_size(dir / c.name), 0u);
    }
}

TEST_F(SaveRace, EveryNameTakenUpToTheLimitFailsAndLeavesNothing)
{
    racesLeft = -1;
    std::string name, reason;
    EXPECT_FALSE(Save(&name, &reason));
    EXPECT_EQ(reason, std::strerror(EEXIST));
    EXPECT_EQ(takenByOthers.size(), static_cast<size_t>(SAVE_SUFFIX_MAX));
    EXPECT_EQ(takenByOthers.count((dir / ("carpet-20261213-040506-" +
                                           std::to_string(SAVE_SUFFIX_MAX) + ".png")).string()),
              1u)
        << "the last name tried is the limit's";
    EXPECT_TRUE(Files().empty()) << "the temporary file is removed";
}

}  // namespace
