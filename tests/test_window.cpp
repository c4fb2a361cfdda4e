// The desktop program's own input layer, driven with real SDL events on the
// dummy video driver: the mouse (drag, wheel, other buttons), full screen
// (F11, Alt+Enter) with the picture scaled onto a desktop-sized display by
// the program itself where classic SDL cannot, or SDL's own toggle where SDL
// scales (sdl12-compat), and the pointer in full screen. Pictures are
// counted by a recording present step that then runs the program's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb_image.h"

#include "SDL.h"
#include "Window.h"
#include "DeskExplore.h"
#include "ExploreText.h"
#include "ExploreDraw.h"
#include "Present.h"
#include "Png.h"
#include "Save.h"
#include "present_recorder.h"

namespace {

// Whether the view shown is explore's.
bool Exploring() { return desk_Mode() == &desk_exploreMode; }

void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 0) << SDL_GetError(); }

void Key(SDLKey sym, int mod = KMOD_NONE)
{
    for (Uint8 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event e = {};
        e.type = e.key.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = static_cast<SDLMod>(mod);
        Push(e);
    }
}

void Button(Uint8 type, Uint8 button, int x, int y)
{
    SDL_Event e = {};
    e.type = e.button.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = static_cast<Uint16>(x);
    e.button.y = static_cast<Uint16>(y);
    Push(e);
}
void Press(int x, int y, Uint8 button = SDL_BUTTON_LEFT) { Button(SDL_MOUSEBUTTONDOWN, button, x, y); }
void Release(int x, int y, Uint8 button = SDL_BUTTON_LEFT) { Button(SDL_MOUSEBUTTONUP, button, x, y); }
void Click(int x, int y, Uint8 button) { Press(x, y, button); Release(x, y, button); }

void Motion(int x, int y, Uint8 state = SDL_BUTTON(SDL_BUTTON_LEFT))
{
    SDL_Event e = {};
    e.type = e.motion.type = SDL_MOUSEMOTION;
    e.motion.state = state;
    e.motion.x = static_cast<Uint16>(x);
    e.motion.y = static_cast<Uint16>(y);
    Push(e);
}

std::vector<Uint32> Pixels(const SDL_Surface *s)
{
    std::vector<Uint32> out;
    for (int y = 0; y < s->h; ++y) {
        const Uint32 *row = reinterpret_cast<const Uint32 *>(static_cast<const Uint8 *>(s->pixels) + y * s->pitch);
        out.insert(out.end(), row, row + s->w);
    }
    return out;
}

class DesktopWindow : public ::testing::Test {
protected:
    // The desktop full screen takes: wide, so the picture gets bars.
    static constexpr int kDesktopW = 1920, kDesktopH = 1080;

    void SetUp() override
    {
        setenv("SDL_VIDEODRIVER", "dummy", 0);
        // F12 saves here, never into the home folder of whoever runs this.
        char tmpl[] = "/tmp/carpet-window.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        pictures = tmpl;
        setenv("XDG_PICTURES_DIR", tmpl, 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        pres_Init(kDesktopW, kDesktopH, SdlScales());
        ASSERT_NE(desk_OpenWindow(), nullptr) << SDL_GetError();
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
        }
        std::srand(1);
        desk_Start(&v);
        desk_WindowStart(&v);
        v.count = 50;   // small pictures: the tests count them, not look at them
        start = v;
    }
    void TearDown() override
    {
        pres_toggleFullScreen = SDL_WM_ToggleFullScreen;
        SDL_Quit();
        screen = nullptr;
        std::filesystem::remove_all(pictures);
        unsetenv("XDG_PICTURES_DIR");
    }

    std::vector<std::string> Saved()
    {
        std::vector<std::string> out;
        for (const auto &e : std::filesystem::directory_iterator(pictures))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // The PNG decodes to exactly the renderer's picture.
    void ExpectSavedPicture(const std::string &name)
    {
        int w = 0, h = 0, n = 0;
        unsigned char *rgb = stbi_load((pictures / name).c_str(), &w, &h, &n, 3);
        ASSERT_NE(rgb, nullptr) << name;
        ASSERT_EQ(w, DESK_WIDTH);
        ASSERT_EQ(h, DESK_HEIGHT);
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                Uint8 r, g, b;
                SDL_GetRGB(static_cast<Uint32 *>(screen->pixels)[y * screen->pitch / 4 + x],
                           screen->format, &r, &g, &b);
                const unsigned char *p = rgb + 3 * (y * w + x);
                wrong += p[0] != r || p[1] != g || p[2] != b;
            }
        EXPECT_EQ(wrong, 0) << name << ": pixels that differ from the picture";
        stbi_image_free(rgb);
    }

    static std::string Title()
    {
        char *title = nullptr;
        SDL_WM_GetCaption(&title, nullptr);
        return title != nullptr ? title : "";
    }

    // Which full screen applies: the program's own scaling (classic SDL).
    virtual bool SdlScales() const { return false; }

    // Runs one frame; returns how many pictures it presented.
    Uint32 Frame()
    {
        presented_.Reset();
        desk_WindowFrame(&v);
        return presented_.Count();
    }

    // Step, count and every held flag as they were at the start.
    void ExpectKeysStateUntouched()
    {
        EXPECT_EQ(v.step, start.step);
        EXPECT_EQ(v.count, start.count);
        EXPECT_FALSE(v.yPlus || v.yMinus || v.xPlus || v.xMinus || v.basePlus || v.baseMinus);
        EXPECT_FALSE(v.done);
    }

    PresentRecorder presented_{pres_Present};
    view v, start;
    std::filesystem::path pictures;
};

TEST_F(DesktopWindow, ADragMovesTheFigureWithThePointerDrawnOncePerFrame)
{
    Press(320, 240);
    Motion(340, 250);
    Motion(370, 270);
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(v.center.x, 370);
    EXPECT_EQ(v.center.y, 270);
    Motion(300, 200);
    Release(300, 200);
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(v.center.x, 300);
    EXPECT_EQ(v.center.y, 200);
    EXPECT_EQ(v.base, 81);
    // Released: moving the mouse does nothing now.
    Motion(10, 10, 0);
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(v.center.x, 300);
    ExpectKeysStateUntouched();
}

TEST_F(DesktopWindow, AReleaseSdlNeverReportedEndsTheDragAtTheNextMotion)
{
    Press(100, 100);
    Motion(110, 100);
    Motion(150, 100, 0);   // the button is up: the drag ended where it was
    Motion(200, 100, 0);
    Frame();
    EXPECT_EQ(v.center.x, 320 + 10);
}

TEST_F(DesktopWindow, WheelNotchesResizeAboutThePointer)
{
    Click(320, 240, SDL_BUTTON_WHEELUP);
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(v.base, 102);
    EXPECT_EQ(v.center.x, 320);
    EXPECT_EQ(v.center.y, 240);
    Click(320, 240, SDL_BUTTON_WHEELDOWN);
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(v.base, 81);
    // About another point: three notches double, the point stays put.
    for (int i = 0; i < 3; ++i)
        Click(100, 40, SDL_BUTTON_WHEELUP);
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(v.base, 162);
    EXPECT_EQ(v.center.x, 100 + (320 - 100) * 2);
    EXPECT_EQ(v.center.y, 40 + (240 - 40) * 2);
    ExpectKeysStateUntouched();
}

TEST_F(DesktopWindow, OtherButtonsAndTheWheelDuringADragDoNothing)
{
    for (Uint8 b : {Uint8(SDL_BUTTON_MIDDLE), Uint8(SDL_BUTTON_RIGHT), Uint8(6), Uint8(7)}) {
        Press(100, 100, b);
        Motion(200, 200, SDL_BUTTON(b));
        Release(200, 200, b);
    }
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(v.center.x, 320);
    EXPECT_EQ(v.base, 81);
    Press(100, 100);
    Click(100, 100, SDL_BUTTON_WHEELUP);
    Release(100, 100);
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(v.base, 81);
}

TEST_F(DesktopWindow, AHeldKeyRedrawsAndTheMouseAddsNoPicture)
{
    Key(SDLK_q);   // step 2: the held key's move is told apart from the drag's
    SDL_Event e = {};
    e.type = e.key.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_LEFT;
    Push(e);
    Press(320, 240);
    Motion(330, 240);
    EXPECT_EQ(Frame(), 1u) << "the held key's redraw shows the drag";
    EXPECT_EQ(v.center.x, 330 + 2);
    Motion(340, 240);
    EXPECT_EQ(Frame(), 1u);
    // The drag keeps the keys' moves: 10 more from where the key left it.
    EXPECT_EQ(v.center.x, 330 + 2 + 10 + 2);
    EXPECT_EQ(v.step, 2);
    EXPECT_TRUE(v.xPlus);
}

TEST_F(DesktopWindow, F11AndAltEnterSwitchToAScaledFullScreenAndBack)
{
    struct How {
        const char *name;
        SDLKey key;
        int mod;
    } hows[] = {{"F11", SDLK_F11, KMOD_NONE}, {"Alt+Enter", SDLK_RETURN, KMOD_LALT},
                {"right Alt+Enter", SDLK_RETURN, KMOD_RALT}, {"Shift+F11", SDLK_F11, KMOD_LSHIFT}};
    for (const How &h : hows) {
        SCOPED_TRACE(h.name);
        const std::vector<Uint32> window = Pixels(screen);
        Key(h.key, h.mod);
        EXPECT_EQ(Frame(), 0u) << "switching draws no new picture";
        ASSERT_TRUE(pres_FullScreen());
        SDL_Surface *display = SDL_GetVideoSurface();
        EXPECT_EQ(display->w, kDesktopW);
        EXPECT_EQ(display->h, kDesktopH);
        EXPECT_TRUE(display->flags & SDL_FULLSCREEN);
        // The renderer still draws a 640x480 picture: the same one.
        EXPECT_NE(screen, display);
        EXPECT_EQ(screen->w, DESK_WIDTH);
        EXPECT_EQ(screen->h, DESK_HEIGHT);
        EXPECT_TRUE(Pixels(screen) == window);
        // The display shows it scaled: x2.25 between bars 240 wide.
        const Uint32 *d = static_cast<const Uint32 *>(display->pixels);
        const int pitch = display->pitch / 4;
        EXPECT_EQ(d[540 * pitch + 10], 0u) << "left bar";
        EXPECT_EQ(d[540 * pitch + 1900], 0u) << "right bar";
        EXPECT_EQ(d[540 * pitch + 960], window[240 * 640 + 320]);
        EXPECT_EQ(d[0 * pitch + 240], window[0]);
        EXPECT_EQ(d[1079 * pitch + 1679], window[479 * 640 + 639]);

        Key(h.key, h.mod);
        EXPECT_EQ(Frame(), 0u);
        EXPECT_FALSE(pres_FullScreen());
        EXPECT_EQ(screen, SDL_GetVideoSurface());
        EXPECT_EQ(screen->w, DESK_WIDTH);
        EXPECT_EQ(screen->h, DESK_HEIGHT);
        EXPECT_FALSE(screen->flags & SDL_FULLSCREEN);
        EXPECT_TRUE(Pixels(screen) == window) << "the window's picture is the one it had";
    }
    // Enter alone, or with Ctrl, does nothing; neither does any of them
    // touch the view.
    const How others[] = {{"Enter", SDLK_RETURN, KMOD_NONE}, {"Ctrl+Enter", SDLK_RETURN, KMOD_LCTRL},
                          {"F10", SDLK_F10, KMOD_NONE}, {"Alt+F10", SDLK_F10, KMOD_LALT}};
    for (const How &h : others) {
        Key(h.key, h.mod);
        Frame();
        EXPECT_FALSE(pres_FullScreen()) << h.name;
    }
    EXPECT_EQ(v.center.x, start.center.x);
    EXPECT_EQ(v.base, start.base);
    ExpectKeysStateUntouched();
}

TEST_F(DesktopWindow, InFullScreenTheKeysAndMouseActOnThePictureShownScaled)
{
    Key(SDLK_F11);
    Frame();
    ASSERT_TRUE(pres_FullScreen());
    SDL_Surface *display = SDL_GetVideoSurface();

    // A drag of (160, 90) display pixels is (71.1, 40) picture pixels.
    Press(1000, 500);
    Motion(1160, 590);
    Release(1160, 590);
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(v.center.x, 320 + 71);
    EXPECT_EQ(v.center.y, 240 + 40);
    // The display shows the new picture.
    {
        const Uint32 *d = static_cast<const Uint32 *>(display->pixels);
        const std::vector<Uint32> pic = Pixels(screen);
        EXPECT_EQ(d[540 * (display->pitch / 4) + 960], pic[240 * 640 + 320]);
    }
    // A drag let go left of the picture: sdl12-compat reports such a place
    // as a negative number in SDL 1.2's unsigned 16 bits; the figure still
    // follows the pointer, (-60 - 300) / 2.25 = -160 picture pixels.
    Press(300, 540);
    Release(-60, 540);
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(v.center.x, 320 + 71 - 160);
    Press(300, 540);
    Release(300 + 360, 540);
    Frame();
    ASSERT_EQ(v.center.x, 320 + 71);

    // On a bar the mouse grabs nothing and the wheel turns nothing.
    Press(100, 500);
    Motion(200, 600);
    Release(200, 600);
    Click(1800, 500, SDL_BUTTON_WHEELUP);
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(v.center.x, 320 + 71);
    EXPECT_EQ(v.base, 81);
    // The wheel about the display's centre, which is the picture's (320, 240)
    // give or take the pixel's centre.
    Click(960, 540, SDL_BUTTON_WHEELUP);
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(v.base, 102);
    // Reset centres on the picture, not on the display.
    Key(SDLK_e);
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(v.center.x, 320);
    EXPECT_EQ(v.center.y, 240);
    // A held key redraws every frame onto the display.
    SDL_Event e = {};
    e.type = e.key.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_w;
    Push(e);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Frame(), 1u);
        const Uint32 *d = static_cast<const Uint32 *>(display->pixels);
        const std::vector<Uint32> pic = Pixels(screen);
        EXPECT_EQ(d[540 * (display->pitch / 4) + 960], pic[240 * 640 + 320]);
    }
    EXPECT_EQ(v.base, 84);
}

TEST_F(DesktopWindow, F12SavesThePictureAsItIsInTheWindowAndInFullScreen)
{
    // The generator's next value without a save.
    const unsigned seed = 77;
    std::srand(seed);
    const int next = std::rand();
    std::srand(seed);

    Key(SDLK_F12);
    EXPECT_EQ(Frame(), 0u) << "saving draws nothing";
    std::vector<std::string> files = Saved();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].rfind("carpet-", 0), 0u);
    EXPECT_EQ(Title(), "Saved " + files[0]);
    ExpectSavedPicture(files[0]);

    // In full screen: the 640x480 picture, not the scaled display.
    Key(SDLK_F11);
    Frame();
    ASSERT_TRUE(pres_FullScreen());
    Key(SDLK_F12);
    Key(SDLK_F12);   // twice in a second: two files
    Frame();
    files = Saved();
    ASSERT_EQ(files.size(), 3u);
    for (const std::string &f : files)
        ExpectSavedPicture(f);
    EXPECT_EQ(std::rand(), next) << "saving drew from the generator";
    EXPECT_EQ(v.center.x, start.center.x);
    EXPECT_EQ(v.base, start.base);
    ExpectKeysStateUntouched();

    // Nowhere to write: the title says why, nothing is left, and the
    // program goes on.
    std::filesystem::path blocked = pictures / "blocked";
    std::ofstream(blocked) << "a file, not a folder";
    setenv("XDG_PICTURES_DIR", (blocked / "pics").c_str(), 1);
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::create_directory(pictures / "gone");
    std::filesystem::current_path(pictures / "gone");
    std::filesystem::remove(pictures / "gone");
    Key(SDLK_F12);
    Frame();
    std::filesystem::current_path(cwd);
    EXPECT_EQ(Title(), std::string("Could not save: ") + std::strerror(ENOTDIR));
    EXPECT_EQ(Saved().size(), 4u) << "the three pictures and the blocking file";
}

// Explore (d): the mouse acts on the explore view and leaves the standard
// one alone. A drag by some pixels and back, and wheel notches in and out at
// one point, give the identical picture; each frame with a change draws
// once.
TEST_F(DesktopWindow, InExploreTheMouseMovesAndResizesAndBackGivesTheSamePicture)
{
    Key(SDLK_d);
    EXPECT_EQ(Frame(), 1u);
    ASSERT_TRUE(Exploring());
    const std::vector<Uint32> before = Pixels(screen);

    Press(320, 240);
    Motion(337, 229);
    EXPECT_EQ(Frame(), 1u);
    EXPECT_FALSE(Pixels(screen) == before) << "the drag did not move the picture";
    Motion(250, 400);
    Motion(320, 240);
    Release(320, 240);
    EXPECT_EQ(Frame(), 1u);
    EXPECT_TRUE(Pixels(screen) == before) << "a drag back to its start changed the picture";

    for (int i = 0; i < 12; ++i)
        Click(111, 97, SDL_BUTTON_WHEELUP);
    EXPECT_EQ(Frame(), 1u);
    EXPECT_FALSE(Pixels(screen) == before);
    for (int i = 0; i < 12; ++i)
        Click(111, 97, SDL_BUTTON_WHEELDOWN);
    EXPECT_EQ(Frame(), 1u);
    EXPECT_TRUE(Pixels(screen) == before) << "notches out after notches in changed the picture";

    EXPECT_EQ(v.center.x, start.center.x);
    EXPECT_EQ(v.base, start.base);
    ExpectKeysStateUntouched();
}

// A drag begun in one view goes on in the other after d, and the standard
// view's gesture never draws over explore's picture.
TEST_F(DesktopWindow, DSwitchesViewsDuringADragWithoutAStalePicture)
{
    Press(320, 240);
    Motion(330, 240);
    Key(SDLK_d);
    EXPECT_EQ(Frame(), 1u) << "the switch's picture, not the drag's after it";
    ASSERT_TRUE(Exploring());
    const std::vector<Uint32> shown = Pixels(screen);
    explore e = *desk_ExploreView();
    explore_target target = ExploreSurfaceTarget(screen);
    ExploreDraw(&e, &target, v.count, nullptr);
    EXPECT_TRUE(Pixels(screen) == shown) << "the picture shown is not explore's";
}

// Full screen, saving and the title work in explore as elsewhere: F12 saves
// explore's picture, F11 shows it scaled and the keys go on acting on it.
TEST_F(DesktopWindow, InExploreFullScreenAndSavingWorkAsElsewhere)
{
    Key(SDLK_d);
    Frame();
    ASSERT_TRUE(Exploring());
    EXPECT_EQ(Title(), DESK_EXPLORE_TITLE);
    Key(SDLK_F12);
    EXPECT_EQ(Frame(), 0u) << "saving draws nothing";
    std::vector<std::string> files = Saved();
    ASSERT_EQ(files.size(), 1u);
    ExpectSavedPicture(files[0]);
    const std::string first = files[0];

    Key(SDLK_F11);
    Frame();
    ASSERT_TRUE(pres_FullScreen());
    SDL_Event e = {};
    e.type = e.key.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_w;
    Push(e);
    EXPECT_EQ(Frame(), 1u);
    EXPECT_TRUE(Exploring());
    e.type = e.key.type = SDL_KEYUP;
    Push(e);
    Key(SDLK_F12);
    Frame();
    files = Saved();
    ASSERT_EQ(files.size(), 2u);
    // The picture the held w drew, in full screen.
    ExpectSavedPicture(files[0] == first ? files[1] : files[0]);
    Key(SDLK_F11);
    Frame();
    EXPECT_FALSE(pres_FullScreen());
    EXPECT_TRUE(Exploring());
}

// A picture saved in explore carries its view: the link and the screen, in
// the text chunk carpet_render reads; a standard picture carries none.
TEST_F(DesktopWindow, F12InExploreWritesTheViewIntoThePicture)
{
    auto chunk = [&](const std::string &name) {
        FILE *f = std::fopen((pictures / name).c_str(), "rb");
        EXPECT_NE(f, nullptr) << name;
        png_picture pic;
        char text[PNG_TEXT_MAX], error[200];
        EXPECT_TRUE(PngRead(f, false, PNG_VIEW_KEY, &pic, text, sizeof text, error, sizeof error)) << error;
        std::fclose(f);
        return std::string(text);
    };
    Key(SDLK_F12);
    Frame();
    std::vector<std::string> files = Saved();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(chunk(files[0]), "") << "the standard mode has no link";
    const std::string standard = files[0];

    Key(SDLK_d);
    Frame();
    ASSERT_TRUE(Exploring());
    // Somewhere off the start: zoomed about a corner and moved.
    ExploreZoomUnits(desk_ExploreView(), 100.5, 70.25, 7 * EXPLORE_UNITS_PER_DOUBLING + 13);
    ExplorePanBy(desk_ExploreView(), -17, 5);
    char link[EXPLORE_TEXT_MAX];
    ASSERT_TRUE(ExploreFormat(desk_ExploreView(), link, sizeof link));
    Key(SDLK_F12);
    Frame();
    files = Saved();
    ASSERT_EQ(files.size(), 2u);
    const std::string saved = files[0] == standard ? files[1] : files[0];
    EXPECT_EQ(chunk(saved), std::string(link) + " 640x480");
    explore back;
    char relink[EXPLORE_TEXT_MAX];
    ASSERT_TRUE(ExploreParse(&back, link, DESK_WIDTH, DESK_HEIGHT));
    ASSERT_TRUE(ExploreFormat(&back, relink, sizeof relink));
    EXPECT_STREQ(relink, link) << "the link names the view exactly";
}

// Where SDL scales full screen by itself (sdl12-compat), F11 is SDL's own
// toggle: the window's surface stays the picture and the display, and the
// pointer reports picture pixels. The dummy driver has no such toggle, so a
// stand-in does what sdl12-compat's does, or refuses.
int toggles;
bool toggleRefused;
int SDLCALL StandInToggle(SDL_Surface *surface)
{
    ++toggles;
    return !toggleRefused && surface == SDL_GetVideoSurface();
}

class DesktopWindowSdlScales : public DesktopWindow {
protected:
    bool SdlScales() const override { return true; }
    void SetUp() override
    {
        DesktopWindow::SetUp();
        toggles = 0;
        toggleRefused = false;
        pres_toggleFullScreen = StandInToggle;
    }
};

TEST_F(DesktopWindowSdlScales, FullScreenIsSdlsToggleAndScreenStaysTheWindowsPicture)
{
    SDL_Surface *window = screen;
    const std::vector<Uint32> before = Pixels(screen);

    Key(SDLK_F11);
    EXPECT_EQ(Frame(), 0u) << "switching draws no new picture";
    EXPECT_EQ(toggles, 1);
    ASSERT_TRUE(pres_FullScreen());
    EXPECT_EQ(screen, window);
    EXPECT_EQ(SDL_GetVideoSurface(), window) << "no display of the program's own";
    EXPECT_TRUE(Pixels(screen) == before);

    // The pointer is on the picture as SDL reports it: a drag moves 1:1.
    Press(100, 100);
    Motion(150, 120);
    Release(150, 120);
    EXPECT_EQ(Frame(), 1u);
    EXPECT_EQ(v.center.x, 320 + 50);
    EXPECT_EQ(v.center.y, 240 + 20);
    EXPECT_EQ(screen, window);

    Key(SDLK_RETURN, KMOD_LALT);
    EXPECT_EQ(Frame(), 0u);
    EXPECT_EQ(toggles, 2);
    EXPECT_FALSE(pres_FullScreen());
    EXPECT_EQ(screen, window);

    // Refused: the program goes on in its window as it was.
    toggleRefused = true;
    Key(SDLK_F11);
    Frame();
    EXPECT_EQ(toggles, 3);
    EXPECT_FALSE(pres_FullScreen());
    EXPECT_EQ(screen, window);
    ExpectKeysStateUntouched();
}

}  // namespace
