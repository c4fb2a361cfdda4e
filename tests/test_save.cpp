// Saving the picture: file names (local time, a suffix for every further
// picture in the same second), where the file goes (the pictures folder as
// the environment or user-dirs.dirs names it, created if missing, else the
// current folder), the PNG decoding to exactly the picture, and the write
// under a temporary name that never replaces a file and leaves nothing
// behind when it fails.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb_image.h"

#include "SDL.h"
#include "Save.h"
#include "save_support.h"

namespace fs = std::filesystem;

namespace {

std::string Name(int year, int mon, int day, int h, int m, int s, int n)
{
    std::tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = mon - 1;
    t.tm_mday = day;
    t.tm_hour = h;
    t.tm_min = m;
    t.tm_sec = s;
    char out[64];
    SaveName(out, sizeof out, &t, n);
    return out;
}

TEST(SaveName, DateAndTimeThenASuffixFromTheSecondPictureOn)
{
    EXPECT_EQ(Name(2026, 12, 13, 4, 5, 6, 1), "carpet-20261213-040506.png");
    EXPECT_EQ(Name(2026, 12, 13, 4, 5, 6, 2), "carpet-20261213-040506-2.png");
    EXPECT_EQ(Name(2026, 12, 13, 4, 5, 6, 17), "carpet-20261213-040506-17.png");
    EXPECT_EQ(Name(1999, 1, 1, 0, 0, 0, 1), "carpet-19990101-000000.png");
    EXPECT_EQ(Name(2038, 1, 19, 23, 59, 59, 1), "carpet-20380119-235959.png");
    std::tm t = {};
    t.tm_year = 100;
    t.tm_mday = 1;
    char small[12];
    std::memset(small, 'x', sizeof small);
    SaveName(small, sizeof small, &t, 1);
    EXPECT_EQ(std::string(small), "carpet-2000") << "cut to the buffer, terminated";
}

// A scratch folder, the environment the save reads, and a picture.
class Saving : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/carpet-save.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        for (const char *v : {"HOME", "XDG_PICTURES_DIR", "XDG_CONFIG_HOME", "TZ"}) {
            const char *old = std::getenv(v);
            saved.push_back({v, old != nullptr, old != nullptr ? old : ""});
        }
        setenv("HOME", (dir / "home").c_str(), 1);
        unsetenv("XDG_PICTURES_DIR");
        unsetenv("XDG_CONFIG_HOME");
        fs::create_directories(dir / "home");
        out = dir / "out";
        fs::create_directories(out);
        cwd = fs::current_path();
        picture = SDL_CreateRGBSurface(SDL_SWSURFACE, 640, 480, 32, 0xff0000, 0xff00, 0xff, 0);
        ASSERT_NE(picture, nullptr);
        Fill(picture, 3);
    }
    void TearDown() override
    {
        fs::current_path(cwd);
        for (const Env &e : saved) {
            if (e.set)
                setenv(e.name, e.value.c_str(), 1);
            else
                unsetenv(e.name);
        }
        tzset();
        SDL_FreeSurface(picture);
        fs::remove_all(dir);
    }

    static void Fill(SDL_Surface *s, unsigned seed)
    {
        std::srand(seed);
        for (int y = 0; y < s->h; ++y)
            for (int x = 0; x < s->w; ++x) {
                Uint8 r = std::rand() & 0xff, g = std::rand() & 0xff, b = std::rand() & 0xff;
                static_cast<Uint32 *>(s->pixels)[y * s->pitch / 4 + x] = SDL_MapRGB(s->format, r, g, b);
            }
    }

    // The PNG at path decodes to exactly s's pixels.
    static void ExpectPngOf(const fs::path &path, SDL_Surface *s)
    {
        int w = 0, h = 0, n = 0;
        unsigned char *rgb = stbi_load(path.c_str(), &w, &h, &n, 3);
        ASSERT_NE(rgb, nullptr) << path << ": " << stbi_failure_reason();
        EXPECT_EQ(w, s->w);
        EXPECT_EQ(h, s->h);
        EXPECT_EQ(n, 3) << "RGB, no alpha";
        int wrong = 0;
        for (int y = 0; y < h && wrong < 3; ++y)
            for (int x = 0; x < w && wrong < 3; ++x) {
                Uint8 r, g, b;
                SDL_GetRGB(static_cast<Uint32 *>(s->pixels)[y * s->pitch / 4 + x], s->format, &r, &g, &b);
                const unsigned char *p = rgb + 3 * (y * w + x);
                if (p[0] != r || p[1] != g || p[2] != b) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " differs";
                    ++wrong;
                }
            }
        stbi_image_free(rgb);
    }

    static std::vector<std::string> Files(const fs::path &d)
    {
        std::vector<std::string> out;
        if (fs::exists(d))
            for (const auto &e : fs::directory_iterator(d))
                out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    bool SaveIn(const fs::path &folder, const std::tm &t, std::string *name, std::string *reason = nullptr)
    {
        return SaveInto(folder, t, picture, name, reason);
    }

    struct Env {
        const char *name;
        bool set;
        std::string value;
    };
    std::vector<Env> saved;
    fs::path dir, out, cwd;
    SDL_Surface *picture = nullptr;
};

const std::tm kWhen = SaveTestTime();

TEST_F(Saving, ThePngIsThePicturePixelForPixelInEitherChannelOrder)
{
    std::string name;
    ASSERT_TRUE(SaveIn(out, kWhen, &name));
    EXPECT_EQ(name, "carpet-20261213-040506.png");
    ExpectPngOf(out / name, picture);

    SDL_Surface *bgr = SDL_CreateRGBSurface(SDL_SWSURFACE, 640, 480, 32, 0xff, 0xff00, 0xff0000, 0);
    ASSERT_NE(bgr, nullptr);
    Fill(bgr, 11);
    std::swap(picture, bgr);
    ASSERT_TRUE(SaveIn(out, kWhen, &name));
    ExpectPngOf(out / name, picture);
    std::swap(picture, bgr);
    SDL_FreeSurface(bgr);
    EXPECT_EQ(Files(out), (std::vector<std::string>{"carpet-20261213-040506-2.png", "carpet-20261213-040506.png"}))
        << "nothing but the two pictures: no temporary file left";
}

TEST_F(Saving, NeverReplacesAFileTheNextFreeSuffixIsTaken)
{
    // What is there already, and the name the next save must get.
    struct Case {
        std::vector<std::string> there;
        std::string next;
    } cases[] = {
        {{}, "carpet-20261213-040506.png"},
        {{"carpet-20261213-040506.png"}, "carpet-20261213-040506-2.png"},
        {{"carpet-20261213-040506.png", "carpet-20261213-040506-2.png"}, "carpet-20261213-040506-3.png"},
        // A folder of the name counts as taken too.
        {{"carpet-20261213-040506.png/", "carpet-20261213-040506-2.png"}, "carpet-20261213-040506-3.png"},
        // A gap is filled: each save takes the first free name.
        {{"carpet-20261213-040506-2.png"}, "carpet-20261213-040506.png"},
        // Another save's temporary file (or one a killed save left) holds
        // its name back, and is left alone.
        {{".carpet-20261213-040506.png.part"}, "carpet-20261213-040506-2.png"},
    };
    int i = 0;
    for (const Case &c : cases) {
        fs::path d = dir / std::to_string(i++);
        fs::create_directories(d);
        for (const std::string &f : c.there) {
            if (f.back() == '/')
                fs::create_directory(d / f.substr(0, f.size() - 1));
            else
                std::ofstream(d / f) << "keep";
        }
        std::string name;
        ASSERT_TRUE(SaveIn(d, kWhen, &name));
        EXPECT_EQ(name, c.next);
        for (const std::string &f : c.there) {
            if (f.back() == '/')
                continue;
            std::ifstream in(d / f);
            std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(content, "keep") << f << " was replaced";
        }
        ExpectPngOf(d / name, picture);
    }
}

TEST_F(Saving, AFailedWriteLeavesNothingBehindAndSaysWhy)
{
    // The file system refuses the bytes: a file size limit stands in for a
    // full disk (the write fails part way, after the file was created).
    std::string name, reason;
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = old;
    tiny.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    bool ok = SaveIn(out, kWhen, &name, &reason);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(reason, std::strerror(EFBIG));
    EXPECT_TRUE(Files(out).empty()) << "left: " << (Files(out).empty() ? "" : Files(out)[0]);

    // A folder whose pictures' paths would not fit: refused before any
    // file is touched.
    const std::string deep = (out / std::string(SAVE_PATH_MAX - 30, 'd')).string();
    EXPECT_FALSE(SaveIn(deep, kWhen, &name, &reason));
    EXPECT_EQ(reason, std::strerror(ENAMETOOLONG));

    // A folder that cannot be written to (a file's name stands in for it:
    // this runs as root, to whom modes are no obstacle).
    std::ofstream(out / "file") << "x";
    EXPECT_FALSE(SaveIn(out / "file", kWhen, &name, &reason));
    EXPECT_EQ(reason, std::strerror(ENOTDIR));
    EXPECT_EQ(Files(out), std::vector<std::string>{"file"});
}

TEST_F(Saving, ThePicturesFolderComesFromTheEnvironmentThenUserDirsThenHome)
{
    const fs::path home = dir / "home";
    fs::create_directories(home / ".config");
    std::ofstream(home / ".config" / "user-dirs.dirs")
        << "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
        << "XDG_PICTURES_DIR=\"$HOME/Bilder/Eigene\"\n";
    std::ofstream(dir / "elsewhere.dirs") << "XDG_PICTURES_DIR=\"" << (dir / "abs").string() << "\"\n";
    struct Case {
        const char *what;
        const char *env;       // XDG_PICTURES_DIR, or null
        const char *config;    // XDG_CONFIG_HOME, or null
        fs::path want;
    } cases[] = {
        {"user-dirs.dirs, $HOME-relative, created", nullptr, nullptr, home / "Bilder" / "Eigene"},
        {"the environment first", "/tmp/ENV", nullptr, dir / "env" / "pics"},
        {"XDG_CONFIG_HOME's user-dirs.dirs, absolute", nullptr, "CFG", dir / "abs"},
        {"no user-dirs.dirs: ~/Pictures", nullptr, "/nonexistent", home / "Pictures"},
    };
    fs::create_directories(dir / "cfg");
    fs::copy_file(dir / "elsewhere.dirs", dir / "cfg" / "user-dirs.dirs");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.env != nullptr)
            setenv("XDG_PICTURES_DIR", (dir / "env" / "pics").c_str(), 1);
        else
            unsetenv("XDG_PICTURES_DIR");
        if (c.config == nullptr)
            unsetenv("XDG_CONFIG_HOME");
        else if (std::strcmp(c.config, "CFG") == 0)
            setenv("XDG_CONFIG_HOME", (dir / "cfg").c_str(), 1);
        else
            setenv("XDG_CONFIG_HOME", c.config, 1);
        char out[SAVE_PATH_MAX];
        ASSERT_TRUE(SavePicturesFolder(out, sizeof out));
        EXPECT_EQ(fs::path(out), c.want);
        EXPECT_TRUE(fs::is_directory(c.want)) << "created";
    }
}

TEST_F(Saving, NamedByLocalTimeIntoThePicturesFolderElseTheCurrentOne)
{
    // Seconds since the epoch, a zone, and the name the save must give.
    struct Case {
        time_t when;
        const char *tz;
        const char *name;
    } cases[] = {
        {0, "UTC0", "carpet-19700101-000000.png"},
        {0, "XST-5", "carpet-19700101-050000.png"},
        {0, "YST+3", "carpet-19691231-210000.png"},
        {1797000000, "UTC0", "carpet-20261211-144000.png"},
        {1797000000, "ZST-1:30", "carpet-20261211-161000.png"},
    };
    setenv("XDG_PICTURES_DIR", (dir / "pics").c_str(), 1);
    for (const Case &c : cases) {
        setenv("TZ", c.tz, 1);
        tzset();
        char name[256], reason[256];
        ASSERT_TRUE(SavePicture(c.when, picture, nullptr, name, sizeof name, reason, sizeof reason)) << reason;
        EXPECT_EQ(std::string(name), c.name) << c.tz;
        EXPECT_TRUE(fs::exists(dir / "pics" / c.name));
    }
    // The pictures folder cannot be made: into the current folder.
    std::ofstream(dir / "file") << "x";
    setenv("XDG_PICTURES_DIR", (dir / "file" / "pics").c_str(), 1);
    fs::create_directories(dir / "cwd");
    fs::current_path(dir / "cwd");
    char name[256], reason[256];
    ASSERT_TRUE(SavePicture(0, picture, nullptr, name, sizeof name, reason, sizeof reason)) << reason;
    ExpectPngOf(dir / "cwd" / name, picture);
    // Neither (the current folder is gone): the pictures folder's reason.
    fs::remove_all(dir / "cwd");
    EXPECT_FALSE(SavePicture(0, picture, nullptr, name, sizeof name, reason, sizeof reason));
    EXPECT_STREQ(reason, std::strerror(ENOTDIR));
}

TEST_F(Saving, LeavesTheGeneratorWhereItWas)
{
    setenv("XDG_PICTURES_DIR", (dir / "pics").c_str(), 1);
    std::srand(99);
    std::rand();
    const int expected = [] { std::srand(99); std::rand(); return std::rand(); }();
    std::srand(99);
    std::rand();
    char name[256], reason[256];
    ASSERT_TRUE(SavePicture(std::time(nullptr), picture, nullptr, name, sizeof name, reason, sizeof reason));
    EXPECT_EQ(std::rand(), expected);
}

}  // namespace
