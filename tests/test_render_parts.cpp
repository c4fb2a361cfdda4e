// carpet_render's parts that do not draw: the command line, the film's
// path on explore views (constant zoom about the one fixed place, the last
// frame the second view exactly, at any depth), the strip scheduler (strips
// in order, joined equal to the whole, stopping), the outputs (temporary
// names, frame names, finding ffmpeg) and the progress line.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Explore.h"
#include "ExploreText.h"
#include "RenderFilm.h"
#include "RenderJob.h"
#include "RenderOutput.h"
#include "RenderProgress.h"
#include "RenderStrips.h"
#include "View.h"

namespace fs = std::filesystem;

namespace {

// Puts "carpet_render" in front as argv[0], so RenderParseArgs sees the list just as a command
// line would give it. The vector is taken by value, so the caller's list is not changed by the
// insert.
bool Parse(std::vector<const char *> args, render_job *job, std::string *error)
{
    args.insert(args.begin(), "carpet_render");
    return RenderParseArgs((int)args.size(), args.data(), job, error);
}

TEST(RenderJob, OptionsAsTheUsageShowsThem)
{
    render_job j;
    std::string e;
    // With only -o given, everything else keeps the job's defaults: a 640x480 PNG, no view, count
    // -1, jobs 0 and not quiet.
    ASSERT_TRUE(Parse({"-o", "p.png"}, &j, &e)) << e;
    EXPECT_EQ(j.w, 640);
    EXPECT_EQ(j.h, 480);
    EXPECT_EQ(j.kind, RENDER_PNG);
    EXPECT_EQ(j.view, "");
    EXPECT_EQ(j.count, -1);
    EXPECT_EQ(j.jobs, 0);
    EXPECT_FALSE(j.quiet);

    // Long and short forms each take their value as the next argument. An upper-case extension
    // still picks PNG.
    ASSERT_TRUE(Parse({"e1,81,0,0.1,0.1", "-s", "42520x30324", "--output", "poster.PNG", "--count", "9000"}, &j, &e))
        << e;
    EXPECT_EQ(j.view, "e1,81,0,0.1,0.1");
    EXPECT_EQ(j.w, 42520);
    EXPECT_EQ(j.h, 30324);
    EXPECT_EQ(j.kind, RENDER_PNG);
    EXPECT_EQ(j.count, 9000);

    // The --opt=value form; "-" as the output, meaning standard output; and -q and -j bundled into
    // one word, with 4 as -j's value.
    ASSERT_TRUE(Parse({"--size=3x2", "--output=-", "-qj4"}, &j, &e)) << e;
    EXPECT_EQ(j.w, 3);
    EXPECT_EQ(j.h, 2);
    EXPECT_EQ(j.kind, RENDER_STDOUT);
    EXPECT_TRUE(j.quiet);
    EXPECT_EQ(j.jobs, 4);

    // A short option with its value attached. The largest width accepted is 2^31 - 1. After "--",
    // "x.png" is taken as the view rather than as an option or output.
    ASSERT_TRUE(Parse({"-s2147483647x1", "-oa.ppm", "-j", "1", "--", "x.png"}, &j, &e)) << e;
    EXPECT_EQ(j.w, 2147483647L) << "PNG's limit";
    EXPECT_EQ(j.kind, RENDER_PPM);
    EXPECT_EQ(j.view, "x.png");

    // The output's extension picks the film encoder. A name holding one %d conversion (with or
    // without a width such as %05d, and beside a literal %%) means numbered frame files. Each
    // needs --zoom-to.
    const struct {
        const char *output;
        render_kind kind;
    } films[] = {{"f.mp4", RENDER_MP4}, {"f.webm", RENDER_WEBM}, {"F.MKV", RENDER_MKV},
                 {"frames/f%d.png", RENDER_FRAMES}, {"f%05d.png", RENDER_FRAMES}, {"100%%-%d.png", RENDER_FRAMES}};
    for (const auto &f : films) {
        ASSERT_TRUE(Parse({"A", "--zoom-to", "B", "-o", f.output, "--seconds", "2.5", "--fps", "12", "--views",
                           "v.txt"},
                          &j, &e))
            << f.output << ": " << e;
        EXPECT_EQ(j.kind, f.kind) << f.output;
        EXPECT_EQ(j.view2, "B");
        EXPECT_DOUBLE_EQ(j.seconds, 2.5);
        EXPECT_EQ(j.fps, 12);
        EXPECT_EQ(j.views, "v.txt");
    }
    // --help and --version succeed even though no output is named.
    ASSERT_TRUE(Parse({"--help"}, &j, &e));
    EXPECT_TRUE(j.help) << "--help needs no output";
    ASSERT_TRUE(Parse({"--version"}, &j, &e));
    EXPECT_TRUE(j.version);
}

TEST(RenderJob, BadUsageIsRefusedWithWhatWasWrong)
{
    // Each case is a refused command line and a piece of text its error must contain. The size
    // cases refuse a zero, a missing or extra dimension, 2^31, a sign, a leading space or zero and
    // an exponent. An mp4 needs an even size.
    const struct {
        std::vector<const char *> args;
        const char *says;
    } cases[] = {
        {{}, "no output"},
        {{"-s", "0x480", "-o", "p.png"}, "size"},
        {{"-s", "640x0", "-o", "p.png"}, "size"},
        {{"-s", "640", "-o", "p.png"}, "size"},
        {{"-s", "640x480x2", "-o", "p.png"}, "size"},
        {{"-s", "2147483648x1", "-o", "p.png"}, "size"},
        {{"-s", "-640x480", "-o", "p.png"}, "size"},
        {{"-s", " 640x480", "-o", "p.png"}, "size"},
        {{"-s", "0640x480", "-o", "p.png"}, "size"},
        {{"-s", "1e3x480", "-o", "p.png"}, "size"},
        {{"-o", "p.png", "-s"}, "needs a value"},
        {{"-o"}, "needs a value"},
        {{"-o", ""}, "empty"},
        {{"--frobnicate", "-o", "p.png"}, "unknown option --frobnicate"},
        {{"-z", "-o", "p.png"}, "unknown option -z"},
        {{"--quiet=yes", "-o", "p.png"}, "takes no value"},
        {{"-o", "p.gif"}, "F.png, F.ppm or -"},
        {{"-o", ".png"}, "F.png, F.ppm or -"},
        {{"-o", "p.mp4"}, "--zoom-to"},
        {{"-o", "p%d.png"}, "film"},
        {{"A", "B", "-o", "p.png"}, "one VIEW"},
        {{"--seconds", "3", "-o", "p.png"}, "for a film"},
        {{"--views", "v.txt", "-o", "p.png"}, "for a film"},
        {{"--zoom-to", "B", "-o", "p.png"}, "a film's output"},
        {{"--zoom-to", "B", "-o", "p%d%d.png"}, "a film's output"},
        {{"--zoom-to", "B", "-o", "p%s.png"}, "a film's output"},
        {{"--zoom-to", "B", "-o", "p%d.mkv"}, "no %"},
        {{"--zoom-to", "B", "-o", "f.mkv", "--seconds", "0"}, "positive"},
        {{"--zoom-to", "B", "-o", "f.mkv", "--seconds", "nan"}, "positive"},
        {{"--zoom-to", "B", "-o", "f.mkv", "--seconds", "inf"}, "positive"},
        {{"--zoom-to", "B", "-o", "f.mkv", "--seconds", "2s"}, "positive"},
        {{"--zoom-to", "B", "-o", "f.mkv", "--seconds", "0.01"}, "2 to 2592000 frames"},
        {{"--zoom-to", "B", "-o", "f.mkv", "--seconds", "1e9"}, "2 to 2592000 frames"},
        {{"--zoom-to", "B", "-o", "f.mkv", "--fps", "0"}, "--fps"},
        {{"--zoom-to", "B", "-o", "f.mkv", "--fps", "1001"}, "--fps"},
        {{"--zoom-to", "B", "-o", "f.mp4", "-s", "641x480"}, "even"},
        {{"-j", "0", "-o", "p.png"}, "--jobs"},
        {{"-j", "257", "-o", "p.png"}, "--jobs"},
        {{"--count", "-1", "-o", "p.png"}, "--count"},
        {{"--count", "2147483648", "-o", "p.png"}, "--count"},
    };
    for (const auto &c : cases) {
        // The arguments quoted one by one, for failure messages only.
        std::string args;
        for (const char *a : c.args)
            args += std::string(" '") + a + "'";
        render_job j;
        std::string e;
        EXPECT_FALSE(Parse(c.args, &j, &e)) << args;
        EXPECT_NE(e.find(c.says), std::string::npos) << args << ": " << e;
    }
}

// --- the film's path -----------------------------------------------------------------

explore Start()
{
    // The start view on a 640x480 screen. The film tests move or zoom a copy of it to get their
    // two views.
    explore e;
    EXPECT_TRUE(ExploreFromView(&e, NP(320, 240), VIEW_START_BASE, 640, 480));
    return e;
}

std::string Link(const explore &e)
{
    // The view as link text. The film tests compare views exactly by comparing these strings.
    char t[EXPLORE_TEXT_MAX];
    EXPECT_TRUE(ExploreFormat(&e, t, sizeof t));
    return t;
}

long double Side(const explore &e)
{
    // The length in pixels of one unit of carpet place at e's zoom: side0 doubled once for every
    // EXPLORE_UNITS_PER_DOUBLING units of zoom. Where divides a pixel offset by it to get place,
    // and multiplies by it to get pixels back.
    return (long double)e.side0 * std::pow(2.0L, (long double)e.zoom / EXPLORE_UNITS_PER_DOUBLING);
}

// Where on frame f's screen (pixels from its centre) the carpet place that
// is at offset (ox, oy) from the centre of view b lies.
void Where(const explore &b, long double ox, long double oy, const explore &f, long double *x, long double *y)
{
    // Works on settled copies, so the caller's views are left as they are.
    // RenderPlaceDifference(&fs, &bs) is b's place less f's, as the test below shows.
    explore fs = f, bs = b;
    ExploreSettle(&fs);
    ExploreSettle(&bs);
    *x = (RenderPlaceDifference(&fs.x, &bs.x) + ox / Side(bs)) * Side(fs);
    *y = (RenderPlaceDifference(&fs.y, &bs.y) + oy / Side(bs)) * Side(fs);
}

TEST(RenderFilm, PlaceDifferencesAreExactAtAnyDepth)
{
    explore a = Start(), b = Start();
    // 1.000... against 0.222...2: apart by the last digit's place only.
    std::memset(a.x.digit, 0, sizeof a.x.digit);
    // Every digit 2 makes b's fraction 1 - 3^-EXPLORE_DIGITS, so b lies exactly one last-digit
    // step below a's 1.000...
    std::memset(b.x.digit, 2, sizeof b.x.digit);
    a.x.whole = 1;
    b.x.whole = 0;
    // The weight of the last digit. Dividing by it lets the checks measure that tiny difference
    // against 1 instead of near zero.
    const long double last = std::pow(3.0L, -(long double)EXPLORE_DIGITS);
    EXPECT_NEAR((double)(RenderPlaceDifference(&b.x, &a.x) / last), 1.0, 1e-12);
    EXPECT_NEAR((double)(RenderPlaceDifference(&a.x, &b.x) / last), -1.0, 1e-12);
    EXPECT_EQ(RenderPlaceDifference(&a.x, &a.x), 0.0L);
    b.x.whole = -3;   // -3 + 0.222...2 = -2 - 3^-EXPLORE_DIGITS
    EXPECT_NEAR((double)RenderPlaceDifference(&b.x, &a.x), 3.0, 1e-15);
}

// Zooms in about a point: the path's fixed point is that point, the scale
// steps by the same units each frame, the point's place stays on it in
// every frame, frame 0 is the first view and the last is the second.
TEST(RenderFilm, AZoomFilmKeepsItsFixedPlaceAndEndsOnTheSecondViewExactly)
{
    const struct {
        double px, py;
        // A positive count zooms in, as the first case's comment on the second case shows.
        Sint32 units;     // from the first view to the second
        long frames;
    } cases[] = {
        {100.5, 50.25, 4 * EXPLORE_UNITS_PER_DOUBLING, 61},
        {600, 20, -3 * EXPLORE_UNITS_PER_DOUBLING, 31},   // zooming out
        {319.5, 239.5, 720, 9},                           // about the centre
        // 3^40 deep: log2(3^40) = 63.4 doublings, about a place off the centre.
        {211.75, 377.125, 45648, 300},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.units) + " units, " + std::to_string(c.frames) + " frames");
        explore a = Start();
        ExplorePanBy(&a, 13, -7);
        explore b = a;
        ExploreZoomUnits(&b, c.px, c.py, c.units);
        // ExploreZoomUnits can stop at the zoom limits. This makes sure each case really spans the
        // units it names.
        ASSERT_EQ(b.zoom - a.zoom, c.units) << "within the zoom limits";

        render_film film;
        std::string error;
        ASSERT_TRUE(RenderFilmPlan(&a, &b, c.frames, &film, &error)) << error;
        // The units are shared over frames - 1 steps and rounded. For 720 units over 9 frames that
        // is 90. For 45648 over 300 frames it is 45648/299 = 152.67, rounded to 153.
        const Sint32 step = (Sint32)std::lround((double)c.units / (c.frames - 1));
        EXPECT_EQ(film.units, step);

        explore last;
        // The last frame must be b exactly: its link, its zoom and every digit of its place.
        RenderFilmFrame(&film, c.frames - 1, &last);
        EXPECT_EQ(Link(last), Link(b));
        EXPECT_EQ(last.zoom, b.zoom);
        EXPECT_EQ(std::memcmp(last.x.digit, b.x.digit, sizeof b.x.digit), 0);

        // The fixed point: the zoom's own point when the units share out
        // evenly; otherwise the one that keeps frame 0 on the first view's
        // centre at the rounded scale.
        const long double ox = film.px + 0.5 - 320, oy = film.py + 0.5 - 240;
        // The steps share out evenly only when they multiply back to the total: 90 * 8 = 720 does,
        // while 153 * 299 = 45747 does not. In that case the film's point may move off the zoom's
        // point, so the check is skipped.
        if (step * (c.frames - 1) == c.units) {
            EXPECT_NEAR(film.px, c.px, 1e-6);
            EXPECT_NEAR(film.py, c.py, 1e-6);
        }
        // ox and oy are the fixed pixel's centre (px + 0.5) as an offset from the 640x480 screen's
        // centre. In every frame, b's place at that offset must fall at the same offset on screen,
        // to within 0.01 pixel.
        for (long k = 0; k < c.frames; ++k) {
            explore f;
            RenderFilmFrame(&film, k, &f);
            // Each frame is b's zoom less one step for every frame still to come. The last frame
            // therefore has b's zoom, and frame 0 differs from a's zoom by the rounding.
            EXPECT_EQ(f.zoom, b.zoom - step * (c.frames - 1 - k)) << k;
            long double x, y;
            Where(b, ox, oy, f, &x, &y);
            EXPECT_NEAR((double)x, (double)ox, 0.01) << "frame " << k << ": the fixed place moved";
            EXPECT_NEAR((double)y, (double)oy, 0.01) << "frame " << k;
        }
        explore first;
        RenderFilmFrame(&film, 0, &first);
        long double x, y;
        Where(a, 0, 0, first, &x, &y);
        EXPECT_NEAR((double)x, 0.0, 0.01) << "frame 0 is centred where the first view is";
        EXPECT_NEAR((double)y, 0.0, 0.01);
        // Rounding moves each step by at most half a unit, so frame 0 ends up at most (frames -
        // 1)/2 units from a. In the deep case that is 45747 - 45648 = 99 units, within 150.
        EXPECT_LE(std::abs(first.zoom - a.zoom), c.frames / 2) << "and at its scale to within the rounding";
    }
}

// Two views at one scale: a move by the same whole pixels every frame, from
// the first view exactly to the second.
TEST(RenderFilm, APanFilmMovesByEqualStepsFromTheFirstViewToTheSecond)
{
    explore a = Start();
    // Both views sit 30 doublings deep and differ only by a pan of (-300, 150) pixels, so the zoom
    // step is 0. Four frames make three steps: -100 and 50 pixels each.
    ExploreZoomUnits(&a, 10, 10, 30 * EXPLORE_UNITS_PER_DOUBLING);
    explore b = a;
    ExplorePanBy(&b, -300, 150);
    render_film film;
    std::string error;
    ASSERT_TRUE(RenderFilmPlan(&a, &b, 4, &film, &error)) << error;
    EXPECT_EQ(film.units, 0);
    // a's centre is 300 left of and 150 below b's: a third of that a frame.
    EXPECT_EQ(film.dx, -100);
    EXPECT_EQ(film.dy, 50);
    for (long k = 0; k < 4; ++k) {
        explore f;
        RenderFilmFrame(&film, k, &f);
        long double x, y;
        // b's centre on frame k's screen starts at (300, -150) in frame 0 and reaches (0, 0) in
        // frame 3.
        Where(b, 0, 0, f, &x, &y);
        EXPECT_NEAR((double)x, 100.0 * (3 - k), 1e-6) << k;
        EXPECT_NEAR((double)y, -50.0 * (3 - k), 1e-6) << k;
        if (k == 0)
            EXPECT_EQ(Link(f), Link(a));
        if (k == 3)
            EXPECT_EQ(Link(f), Link(b));
    }
}

TEST(RenderFilm, TheSameViewTwiceOrViewsTooCloseAreRefused)
{
    explore a = Start(), b = Start();
    render_film film;
    std::string error;
    EXPECT_FALSE(RenderFilmPlan(&a, &b, 30, &film, &error));
    EXPECT_NE(error.find("the same"), std::string::npos) << error;
    // The same view reached another way: moves that sum to nothing.
    ExplorePanBy(&b, 5, 5);
    ExplorePanBy(&b, -5, -5);
    EXPECT_FALSE(RenderFilmPlan(&a, &b, 30, &film, &error));
    EXPECT_NE(error.find("the same"), std::string::npos) << error;
    // A 3-pixel pan over 300 frames is 3/299 of a pixel per frame, which is refused. Over 2 frames
    // it is a single 3-pixel step, which is accepted.
    ExplorePanBy(&b, 3, 0);
    EXPECT_FALSE(RenderFilmPlan(&a, &b, 300, &film, &error));
    EXPECT_NE(error.find("less than a pixel"), std::string::npos) << error;
    EXPECT_TRUE(RenderFilmPlan(&a, &b, 2, &film, &error)) << error;
}

// --- strips ----------------------------------------------------------------------------

unsigned char Pixel(long x, long y, int c)
{
    // A colour byte for each position and channel, different enough from pixel to pixel that a
    // strip put at the wrong row or column shows up. The cast keeps the low 8 bits.
    return (unsigned char)(x * 7 + y * 13 + c * 101 + (x * y) % 5);
}

// Fills rows rows of a w-pixel-wide picture, starting at picture row y0, packed at 3 bytes a
// pixel. A strip drawn this way equals the same slice of the whole picture.
void DrawPattern(long w, long y0, int rows, unsigned char *p)
{
    for (int r = 0; r < rows; ++r)
        for (long x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c)
                p[((size_t)r * w + x) * 3 + c] = Pixel(x, y0 + r, c);
}

TEST(RenderStrips, PlansKeepMemoryFlat)
{
    // A 42520-wide poster drawn by 2 threads: strips of at least 16 rows, each within
    // RENDER_STRIP_BYTES, and at least 3 in flight, all within RENDER_STRIPS_BYTES_MAX.
    render_strip_plan p = RenderStripPlan(42520, 30324, 2);
    EXPECT_GE(p.rows, 16);
    EXPECT_LE((long)p.rows * 42520 * 3, RENDER_STRIP_BYTES);
    EXPECT_GE(p.inFlight, 3);
    EXPECT_LE((long)p.inFlight * p.rows * 42520 * 3, RENDER_STRIPS_BYTES_MAX);
    p = RenderStripPlan(42520, 30324, 64);
    EXPECT_LE((long)p.inFlight * p.rows * 42520 * 3, RENDER_STRIPS_BYTES_MAX) << "many threads, same memory";
    // At the widest width the plan keeps one row a strip and two strips in flight.
    p = RenderStripPlan(2147483647L, 1, 2);
    EXPECT_EQ(p.rows, 1);
    EXPECT_EQ(p.inFlight, 2);
    p = RenderStripPlan(640, 3, 2);
    EXPECT_EQ(p.rows, 3) << "no taller than the picture";
}

TEST(RenderStrips, StripsComeInOrderAndJoinToTheWholePicture)
{
    const struct {
        long w, h;
        int rows, inFlight, threads;
    } cases[] = {{1, 1, 1, 2, 1}, {5, 100, 1, 2, 3}, {33, 97, 10, 3, 2}, {640, 480, 64, 4, 2}, {17, 50, 7, 9, 8}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " by " + std::to_string(c.rows));
        std::vector<unsigned char> joined, whole((size_t)c.w * c.h * 3);
        DrawPattern(c.w, 0, (int)c.h, whole.data());
        long expect = 0;
        std::atomic<int> drawing(0), most(0);
        // The fields in declaration order: rows a strip, then strips in flight.
        render_strip_plan plan = {c.rows, c.inFlight};
        // The draw callback gets a strip's first row, its row count and its buffer, and may run on
        // several threads at once. The put callback gets the finished strips and returns false to
        // end the drawing.
        render_strips_end end = RenderStrips(
            c.w, c.h, c.threads, plan,
            [&](long y, int rows, unsigned char *p) {
                // Counts the draws running now and raises most to the highest count seen. A failed
                // compare_exchange_weak reloads seen, so the loop ends once most is at least now.
                int now = ++drawing;
                int seen = most.load();
                while (now > seen && !most.compare_exchange_weak(seen, now)) {
                }
                // Strips finish out of order.
                std::this_thread::sleep_for(std::chrono::microseconds((y * 7919) % 300));
                DrawPattern(c.w, y, rows, p);
                --drawing;
            },
            [&](long y, int rows, const unsigned char *p) {
                // expect is the next row due. Each strip must begin where the last one ended.
                EXPECT_EQ(y, expect) << "strips in order, none missed";
                expect = y + rows;
                joined.insert(joined.end(), p, p + (size_t)rows * c.w * 3);
                return true;
            },
            nullptr);
        EXPECT_EQ(end, RENDER_STRIPS_DONE);
        EXPECT_EQ(expect, c.h);
        EXPECT_TRUE(joined == whole);
        // There are never more draws at once than threads.
        EXPECT_LE(most.load(), c.threads);
    }
}

TEST(RenderStrips, AStopOrAFailedWriteEndsTheDrawing)
{
    // One row a strip and three in flight. Put returns false on its fifth call, when ++put reaches
    // 5.
    render_strip_plan plan = {1, 3};
    std::atomic<long> drawn(0);
    long put = 0;
    auto draw = [&](long, int, unsigned char *) {
        ++drawn;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    render_strips_end end = RenderStrips(8, 1000, 2, plan, draw, [&](long, int, const unsigned char *) {
        return ++put < 5;
    }, nullptr);
    EXPECT_EQ(end, RENDER_STRIPS_FAILED);
    EXPECT_EQ(put, 5);
    // After the refusal, only strips already in flight may still be drawn: 5 put plus 3.
    EXPECT_LE(drawn.load(), 5 + 3) << "no strip drawn beyond those in flight";

    // A stop from elsewhere (the signal handler's flag) while strips are slow.
    std::atomic<bool> stop(false);
    drawn = 0;
    put = 0;
    auto slow = [&](long, int, unsigned char *) {
        ++drawn;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    // Raises the flag after 100 ms. At 20 ms a strip on 2 threads, 100000 one-row strips would
    // take about 1000 s, so finishing in time can only mean the stop.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop = true;
    });
    const auto t0 = std::chrono::steady_clock::now();
    end = RenderStrips(8, 100000, 2, plan, slow, [&](long, int, const unsigned char *) {
        ++put;
        return true;
    }, &stop);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    stopper.join();
    EXPECT_EQ(end, RENDER_STRIPS_STOPPED);
    EXPECT_LT(took, 0.5) << "stopped at once";
    EXPECT_LT(put, 100000);
}

// --- outputs ---------------------------------------------------------------------------

class RenderFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the XXXXXX in place, so the template must be a writable array. Each
        // test gets a folder of its own.
        char tmpl[] = "/tmp/carpet-render.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        // A test may remove the folder's write permission. It is given back first, so remove_all
        // can delete what is inside.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        for (const auto &e : fs::directory_iterator(dir))
            out.push_back(e.path().filename().string());
        // Sorted, so comparisons do not depend on the order the folder lists its entries.
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path dir;
};

TEST_F(RenderFiles, AFileIsWrittenBesideItsNameAndNamedOnlyWhenComplete)
{
    const std::string final = (dir / "poster.png").string();
    {
        // An existing poster that a discarded write must leave untouched and a committed one must
        // replace.
        std::ofstream old(final);
        old << "the old poster";
    }
    render_file f;
    std::string error;
    ASSERT_TRUE(RenderFileOpen(&f, final, &error)) << error;
    // The temporary file is hidden (its name starts with '.'), keeps the final name's extension
    // and sits in the same folder.
    EXPECT_EQ(fs::path(f.temp).parent_path(), dir) << "the same folder, so the rename is one step";
    EXPECT_EQ(fs::path(f.temp).filename().string()[0], '.');
    EXPECT_EQ(fs::path(f.temp).extension(), ".png");
    std::fputs("new", f.f);
    // Stopped: the old file stays as it was, nothing else is left.
    RenderFileDiscard(&f);
    EXPECT_EQ(Names(), std::vector<std::string>{"poster.png"});
    std::ifstream in(final);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "the old poster");

    ASSERT_TRUE(RenderFileOpen(&f, final, &error)) << error;
    std::fputs("new", f.f);
    ASSERT_TRUE(RenderFileCommit(&f, &error)) << error;
    EXPECT_EQ(Names(), std::vector<std::string>{"poster.png"});
    std::ifstream again(final);
    std::getline(again, text);
    EXPECT_EQ(text, "new") << "complete: it replaces the old one";
    struct stat st;
    ASSERT_EQ(stat(final.c_str(), &st), 0);
    // umask can only be read by setting it, so the second call puts the old mask back.
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask) << "made as any new file is";
}

TEST_F(RenderFiles, AFolderThatCannotBeWrittenIsSaidAndNothingIsMade)
{
    render_file f;
    std::string error;
    // A missing folder is refused. The error names the folder it cannot write in, followed by the
    // system's reason.
    EXPECT_FALSE(RenderFileOpen(&f, (dir / "no" / "such" / "p.png").string(), &error));
    EXPECT_NE(error.find("cannot write in"), std::string::npos) << error;
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
    EXPECT_FALSE(RenderFileOpen(&f, dir.string(), &error)) << "a folder is not a file";
    EXPECT_NE(error.find("folder"), std::string::npos) << error;
    // Root ignores the permission bits, so the check for a read-only folder only runs for other
    // users. Write permission is given back right after.
    if (geteuid() != 0) {
        fs::permissions(dir, fs::perms::owner_write, fs::perm_options::remove);
        EXPECT_FALSE(RenderFileOpen(&f, (dir / "p.png").string(), &error));
        EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
        fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
    }
    EXPECT_TRUE(Names().empty());
}

TEST_F(RenderFiles, PicturesWrittenAsPpmHaveTheirHeaderAndRows)
{
    render_picture p;
    std::string error;
    const std::string name = (dir / "p.ppm").string();
    // A 2x3 picture: 6 bytes a row, 18 in all.
    ASSERT_TRUE(RenderPictureOpen(&p, RENDER_PPM, name, 2, 3, nullptr, &error)) << error;
    const unsigned char rows[18] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    ASSERT_TRUE(RenderPictureRows(&p, rows, 1, &error));
    EXPECT_FALSE(fs::exists(name)) << "not before it is complete";
    // The remaining two rows are taken from 6 bytes in, after the first row.
    ASSERT_TRUE(RenderPictureRows(&p, rows + 6, 2, &error));
    ASSERT_TRUE(RenderPictureClose(&p, &error)) << error;
    std::ifstream in(name, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // The file is a binary PPM header (width, height, maximum 255) followed by the 18 bytes in row
    // order.
    EXPECT_EQ(all, std::string("P6\n2 3\n255\n") + std::string((const char *)rows, 18));
    EXPECT_EQ(Names(), std::vector<std::string>{"p.ppm"});
}

TEST(RenderOutput, FrameNamesAndFfmpegArguments)
{
    // printf-style names: a width pads with zeros but never cuts a longer number, and %% gives a
    // single %.
    EXPECT_EQ(RenderFrameName("f%d.png", 7), "f7.png");
    EXPECT_EQ(RenderFrameName("f%04d.png", 7), "f0007.png");
    EXPECT_EQ(RenderFrameName("f%04d.png", 123456), "f123456.png");
    EXPECT_EQ(RenderFrameName("100%%/%d.png", 3), "100%/3.png");

    auto joined = [](const std::vector<std::string> &args) {
        std::string out;
        for (const std::string &a : args)
            out += (out.empty() ? "" : " ") + a;
        return out;
    };
    const std::vector<std::string> args = RenderFfmpegArguments(RENDER_MP4, 1280, 720, 30, "it's a film.mp4");
    const std::string mp4 = joined(args);
    // ffmpeg reads raw rgb24 frames of the given size and rate from standard input ("-i -").
    for (const char *part : {"-f rawvideo -pix_fmt rgb24 -s 1280x720 -r 30 -i -", "libx264", "yuv420p"})
        EXPECT_NE(mp4.find(part), std::string::npos) << part;
    EXPECT_EQ(args.back(), "it's a film.mp4") << "the name as it is, one argument";
    EXPECT_NE(joined(RenderFfmpegArguments(RENDER_WEBM, 2, 2, 1, "a")).find("libvpx-vp9"), std::string::npos);
    const std::string mkv = joined(RenderFfmpegArguments(RENDER_MKV, 2, 2, 1, "a"));
    EXPECT_NE(mkv.find("ffv1"), std::string::npos);
    EXPECT_NE(mkv.find("gbrp"), std::string::npos) << "RGB kept: lossless";
}

TEST_F(RenderFiles, FfmpegIsFoundOnThePathOnlyAsAProgram)
{
    const char *old = std::getenv("PATH");
    const std::string saved = old != nullptr ? old : "";
    fs::create_directories(dir / "a");
    fs::create_directories(dir / "b");
    // Two things that must not count as ffmpeg: a folder named ffmpeg in c and a non-executable
    // file in a.
    fs::create_directories(dir / "c" / "ffmpeg");   // a folder of that name
    {
        std::ofstream(dir / "a" / "ffmpeg") << "not a program\n";   // not executable
        std::ofstream(dir / "b" / "ffmpeg") << "#!/bin/sh\n";
    }
    fs::permissions(dir / "b" / "ffmpeg", fs::perms::owner_exec, fs::perm_options::add);
    setenv("PATH", ((dir / "c").string() + ":" + (dir / "a").string()).c_str(), 1);
    EXPECT_EQ(RenderFindFfmpeg(), "");
    // With an empty entry, and b's executable script last, the search returns b's ffmpeg with its
    // full path.
    setenv("PATH", ((dir / "c").string() + "::" + (dir / "a").string() + ":" + (dir / "b").string()).c_str(), 1);
    EXPECT_EQ(RenderFindFfmpeg(), (dir / "b" / "ffmpeg").string());
    // PATH is put back so later tests search the usual folders.
    setenv("PATH", saved.c_str(), 1);
}

TEST(RenderProgress, TheLineSaysPercentDoneElapsedAndLeft)
{
    // 250 of 1000 rows after 10 s: 25%, with 10 * 750 / 250 = 30 s left. With nothing done there
    // is no rate yet, so "?". 3725 s is shown as 1:02:05.
    EXPECT_EQ(RenderProgressLine(250, 1000, "rows", 10), " 25%  250/1000 rows  0:10 elapsed  0:30 left");
    EXPECT_EQ(RenderProgressLine(0, 300, "frames", 0), "  0%  0/300 frames  0:00 elapsed  ? left");
    EXPECT_EQ(RenderProgressLine(300, 300, "frames", 3725), "100%  300/300 frames  1:02:05 elapsed  0:00 left");

    // Off (not a terminal, or -q): nothing is written.
    FILE *f = std::tmpfile();
    render_progress p;
    RenderProgressStart(&p, false, 10, "rows", f);
    RenderProgressUpdate(&p, 5);
    RenderProgressEnd(&p);
    // A position of 0 means the off progress wrote nothing.
    EXPECT_EQ(std::ftell(f), 0);
    RenderProgressStart(&p, true, 10, "rows", f);
    RenderProgressUpdate(&p, 5);
    RenderProgressUpdate(&p, 6);   // too soon: not shown
    RenderProgressUpdate(&p, 10);  // the end is always shown
    RenderProgressEnd(&p);
    std::rewind(f);
    char buf[400] = "";
    size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::string out(buf, n);
    // Updates 5 and 10 give two lines, each starting with '\r'. The end adds the newline.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\r'), 2) << out;
    EXPECT_EQ(out.back(), '\n');
    std::fclose(f);
}

} // namespace
