// The PNG module: pictures written row by row decode (with stb_image, a
// decoder of its own, and with the module's reader) to exactly their
// pixels; the view chunk is written and found again, before the pixels as
// the desktop writes it or after them as the page adds it; damaged and
// foreign files, failed writes and incomplete pictures are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include "stb_image.h"

#include "Png.h"

namespace fs = std::filesystem;

namespace {

// A picture with runs of flat colour and noise, as carpets have both.
std::vector<unsigned char> Picture(long w, long h, unsigned seed)
{
    // Three bytes per pixel with no padding between rows, which is the layout the writer's row
    // pointers and both decoders' outputs share.
    std::vector<unsigned char> rgb((size_t)w * h * 3);
    unsigned s = seed;
    for (size_t i = 0; i < rgb.size(); ++i) {
        // The generator advances for every byte, flat runs included, so the noise bytes depend on
        // their position as well as on the seed.
        s = s * 1103515245u + 12345u;
        // Pixels go in groups of seven by index i / 3, and every third group is noise. Other
        // groups take a flat value: for example, pixels 7 ... 13 (group 1) are all 37, and group 2
        // is 74, truncated to a byte once the product passes 255.
        rgb[i] = (i / 3 / 7) % 3 == 0 ? (unsigned char)(s >> 16) : (unsigned char)(i / 3 / 7 * 37);
    }
    return rgb;
}

std::vector<unsigned char> Bytes(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void Put(const fs::path &p, const std::vector<unsigned char> &b)
{
    std::ofstream out(p, std::ios::binary);
    out.write((const char *)b.data(), (std::streamsize)b.size());
}

class PngFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in tmpl in place, so tmpl then names the directory it made.
        // Each test gets a fresh directory, which TearDown removes whole.
        char tmpl[] = "/tmp/carpet-png.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { fs::remove_all(dir); }

    // Writes rgb (w x h) to name with the chunk (key, text) when key is set.
    bool Write(const std::string &name, long w, long h, const std::vector<unsigned char> &rgb,
               const char *key = nullptr, const char *text = nullptr)
    {
        // The file is closed whether or not writing succeeded, and a failing fclose also counts as
        // a failed write. Rows stop at the first refusal, and PngOutClose runs only when the open
        // and every row succeeded.
        FILE *f = std::fopen((dir / name).c_str(), "wb");
        if (f == nullptr)
            return false;
        png_out *p = PngOutOpen(f, w, h, key, text);
        bool ok = p != nullptr;
        for (long y = 0; ok && y < h; ++y)
            ok = PngOutRow(p, rgb.data() + (size_t)y * w * 3);
        ok = ok && PngOutClose(p);
        return std::fclose(f) == 0 && ok;
    }

    // PngRead of name: whether it read, and what.
    bool Read(const std::string &name, bool pixels, png_picture *pic, std::string *text, std::string *error)
    {
        FILE *f = std::fopen((dir / name).c_str(), "rb");
        EXPECT_NE(f, nullptr);
        // e starts empty so a read that sets no error yields "". t is copied out even on failure,
        // so the refusal tests rely on PngRead leaving it an empty string.
        char t[PNG_TEXT_MAX], e[200] = "";
        bool ok = PngRead(f, pixels, PNG_VIEW_KEY, pic, t, sizeof t, e, sizeof e);
        std::fclose(f);
        *text = t;
        *error = e;
        return ok;
    }

    fs::path dir;
};

TEST_F(PngFiles, RowsWrittenDecodeToExactlyThePixelsAtAnySize)
{
    // The sizes cover a single pixel, a single column, a single row, a common screen size and an
    // odd width of 1001 (3003 bytes per row).
    const long sizes[][2] = {{1, 1}, {1, 9}, {9, 1}, {3, 2}, {640, 480}, {1001, 7}};
    for (const auto &s : sizes) {
        const long w = s[0], h = s[1];
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const std::vector<unsigned char> rgb = Picture(w, h, (unsigned)(w * 31 + h));
        ASSERT_TRUE(Write("p.png", w, h, rgb));

        int dw = 0, dh = 0, n = 0;
        // Asking for 3 components makes stb_image return RGB whatever the file holds. n still
        // reports the file's own channel count, which is what the alpha check below relies on.
        unsigned char *d = stbi_load((dir / "p.png").c_str(), &dw, &dh, &n, 3);
        ASSERT_NE(d, nullptr) << stbi_failure_reason();
        EXPECT_EQ(dw, w);
        EXPECT_EQ(dh, h);
        EXPECT_EQ(n, 3) << "RGB, no alpha";
        EXPECT_EQ(std::memcmp(d, rgb.data(), rgb.size()), 0);
        stbi_image_free(d);

        png_picture pic;
        std::string text, error;
        ASSERT_TRUE(Read("p.png", true, &pic, &text, &error)) << error;
        EXPECT_EQ(pic.w, w);
        EXPECT_EQ(pic.h, h);
        ASSERT_NE(pic.rgb, nullptr);
        EXPECT_EQ(std::memcmp(pic.rgb, rgb.data(), rgb.size()), 0);
        EXPECT_EQ(text, "") << "no chunk written, none read";
        std::free(pic.rgb);
    }
}

TEST_F(PngFiles, TheViewChunkIsReadBackWithoutThePixels)
{
    // The long decimal checks that the text is carried byte for byte and not reparsed as numbers.
    const char *view = "e1,81,-1440,0.1120101,2.0000000000000000000000000000000000000001 800x600";
    const std::vector<unsigned char> rgb = Picture(40, 30, 5);
    ASSERT_TRUE(Write("v.png", 40, 30, rgb, PNG_VIEW_KEY, view));
    png_picture pic;
    std::string text, error;
    ASSERT_TRUE(Read("v.png", false, &pic, &text, &error)) << error;
    EXPECT_EQ(text, view);
    // With pixels not requested the reader still fills the size from the header but leaves rgb
    // null.
    EXPECT_EQ(pic.rgb, nullptr) << "pixels only when asked for";
    EXPECT_EQ(pic.w, 40);
    EXPECT_EQ(pic.h, 30);

    // Another keyword is not the view.
    ASSERT_TRUE(Write("other.png", 40, 30, rgb, "Comment", view));
    ASSERT_TRUE(Read("other.png", false, &pic, &text, &error)) << error;
    EXPECT_EQ(text, "");
}

// The chunk as the page adds it to the canvas's PNG: just before IEND.
TEST_F(PngFiles, AViewChunkAfterThePixelsIsFoundToo)
{
    const std::vector<unsigned char> rgb = Picture(17, 5, 9);
    ASSERT_TRUE(Write("plain.png", 17, 5, rgb));
    std::vector<unsigned char> b = Bytes(dir / "plain.png");
    ASSERT_GE(b.size(), 12u);
    // Appending the char '\0' keeps the NUL separator between keyword and text; appending the
    // literal "\0" would add nothing.
    const std::string body = std::string(PNG_VIEW_KEY) + '\0' + "e1,81,0,0.1,0.1 640x480";
    std::vector<unsigned char> chunk;
    // A chunk's length counts only its data (keyword, NUL, text), not the type or CRC, and is
    // stored big-endian by the shifts 24, 16, 8, 0.
    const unsigned long n = body.size();
    for (int s = 24; s >= 0; s -= 8)
        chunk.push_back((unsigned char)(n >> s));
    const std::string typed = "tEXt" + body;
    chunk.insert(chunk.end(), typed.begin(), typed.end());
    // The CRC covers the type and data together, which is why it is taken over typed and not over
    // body.
    const unsigned long crc = crc32(0, (const Bytef *)typed.data(), (uInt)typed.size());
    for (int s = 24; s >= 0; s -= 8)
        chunk.push_back((unsigned char)(crc >> s));
    // The last 12 bytes are IEND (length 0, type, CRC), so the new chunk lands just before it.
    b.insert(b.end() - 12, chunk.begin(), chunk.end());
    Put(dir / "late.png", b);

    png_picture pic;
    std::string text, error;
    ASSERT_TRUE(Read("late.png", true, &pic, &text, &error)) << error;
    EXPECT_EQ(text, "e1,81,0,0.1,0.1 640x480");
    ASSERT_NE(pic.rgb, nullptr);
    EXPECT_EQ(std::memcmp(pic.rgb, rgb.data(), rgb.size()), 0);
    std::free(pic.rgb);
}

TEST_F(PngFiles, ForeignAndDamagedFilesAreRefusedWithAReason)
{
    const std::vector<unsigned char> rgb = Picture(64, 64, 3);
    ASSERT_TRUE(Write("good.png", 64, 64, rgb, PNG_VIEW_KEY, "e1,81,0,0.1,0.1 640x480"));
    const std::vector<unsigned char> good = Bytes(dir / "good.png");

    // Half the file ends inside the compressed pixels; the view chunk, written before them, is
    // still intact yet no text is expected.
    std::vector<unsigned char> cut(good.begin(), good.begin() + (long)good.size() / 2);
    std::vector<unsigned char> flipped = good;
    flipped[good.size() / 2] ^= 0x55;   // inside the pixels: a CRC or zlib error
    struct {
        const char *name;
        std::vector<unsigned char> bytes;
        const char *says;
    } cases[] = {
        {"empty.png", {}, "not a PNG"},
        {"text.png", {'P', '6', '\n', '1', ' ', '1', '\n'}, "not a PNG"},
        {"cut.png", cut, "damaged"},
        {"flipped.png", flipped, "damaged"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Put(dir / c.name, c.bytes);
        // Damage must be reported even when only the header and text are asked for, so the reader
        // has to look past the view chunk in both modes.
        for (bool pixels : {false, true}) {
            png_picture pic;
            std::string text, error;
            EXPECT_FALSE(Read(c.name, pixels, &pic, &text, &error));
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
            EXPECT_EQ(pic.rgb, nullptr);
            EXPECT_EQ(text, "");
        }
    }
}

// Strips compressed apart (as threads do) and written in order make one
// valid stream: the same pixels as rows written one by one.
TEST_F(PngFiles, PiecesCompressedApartDecodeToExactlyThePixels)
{
    const struct {
        long w, h;
        // rows is the strip height. For example, 7x10 by 3 gives strips of 3, 3, 3 and 1, while
        // 333x217 by 217 is a single strip and 50x2000 by 1 gives one strip per row.
        int rows;
    } cases[] = {{1, 1, 1}, {7, 10, 3}, {640, 480, 64}, {333, 217, 217}, {50, 2000, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " by " + std::to_string(c.rows));
        const std::vector<unsigned char> rgb = Picture(c.w, c.h, (unsigned)c.h);
        FILE *f = std::fopen((dir / "p.png").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        png_out *p = PngOutOpen(f, c.w, c.h, PNG_VIEW_KEY, "e1,81,0,0.1,0.1 640x480");
        ASSERT_NE(p, nullptr);
        // One zero-initialised piece is reused for every strip and freed once after the loop.
        png_piece piece = {};
        for (long y = 0; y < c.h; y += c.rows) {
            const int rows = (int)std::min<long>(c.rows, c.h - y);
            // Only the strip that reaches the last row is marked final, so the pieces join into
            // one stream with a single end.
            ASSERT_TRUE(PngPieceDeflate(&piece, rgb.data() + (size_t)y * c.w * 3, c.w, rows, y + rows == c.h));
            ASSERT_TRUE(PngOutPiece(p, &piece, rows));
        }
        // Once pieces have been written, a plain row is refused.
        EXPECT_FALSE(PngOutRow(p, rgb.data())) << "a picture is rows or pieces";
        PngPieceFree(&piece);
        ASSERT_TRUE(PngOutClose(p));
        ASSERT_EQ(std::fclose(f), 0);

        int dw = 0, dh = 0, n = 0;
        unsigned char *d = stbi_load((dir / "p.png").c_str(), &dw, &dh, &n, 3);
        ASSERT_NE(d, nullptr) << stbi_failure_reason();
        EXPECT_EQ(dw, c.w);
        EXPECT_EQ(dh, c.h);
        EXPECT_EQ(std::memcmp(d, rgb.data(), rgb.size()), 0);
        stbi_image_free(d);
        png_picture pic;
        std::string text, error;
        ASSERT_TRUE(Read("p.png", true, &pic, &text, &error)) << error << ": libpng checks the stream's checksum";
        EXPECT_EQ(std::memcmp(pic.rgb, rgb.data(), rgb.size()), 0);
        EXPECT_EQ(text, "e1,81,0,0.1,0.1 640x480");
        std::free(pic.rgb);
    }

    // Rows first, then a piece: refused.
    const std::vector<unsigned char> rgb = Picture(4, 4, 1);
    FILE *f = std::tmpfile();
    png_out *p = PngOutOpen(f, 4, 4, nullptr, nullptr);
    ASSERT_TRUE(PngOutRow(p, rgb.data()));
    png_piece piece = {};
    // The piece starts at row 1 (byte 12 of a 4-pixel-wide picture) and covers the remaining three
    // rows. It is refused because a row was already written, so the writer is abandoned with
    // PngOutAbort rather than closed.
    ASSERT_TRUE(PngPieceDeflate(&piece, rgb.data() + 12, 4, 3, true));
    EXPECT_FALSE(PngOutPiece(p, &piece, 3));
    PngOutAbort(p);
    PngPieceFree(&piece);
    std::fclose(f);
}

TEST(PngWriter, FailedWritesAndIncompletePicturesAreReported)
{
    const std::vector<unsigned char> rgb = Picture(512, 512, 1);

    // A full disk: a row or the end fails with ENOSPC.
    FILE *full = std::fopen("/dev/full", "wb");
    ASSERT_NE(full, nullptr);
    // Unbuffered, each write reaches /dev/full and fails with ENOSPC at once instead of at fclose.
    std::setvbuf(full, nullptr, _IONBF, 0);
    png_out *p = PngOutOpen(full, 512, 512, nullptr, nullptr);
    bool ok = p != nullptr;
    // errno is captured after every call, since the failure may surface at the open, at any row or
    // only at PngOutClose, depending on how much the writer holds back.
    int error = errno;
    for (long y = 0; ok && y < 512; ++y) {
        ok = PngOutRow(p, rgb.data() + y * 512 * 3);
        error = errno;
    }
    if (p != nullptr) {
        if (ok) {
            ok = PngOutClose(p);
            error = errno;
        } else {
            EXPECT_FALSE(PngOutRow(p, rgb.data())) << "a failed writer stays failed";
            EXPECT_FALSE(PngOutClose(p));
        }
    }
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, ENOSPC);
    std::fclose(full);

    // Too few rows, then one too many.
    FILE *f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // The same temporary file serves both writers; only their results are checked, not its
    // contents.
    p = PngOutOpen(f, 4, 3, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(PngOutRow(p, rgb.data()));
    EXPECT_FALSE(PngOutClose(p)) << "two rows missing";
    p = PngOutOpen(f, 4, 1, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(PngOutRow(p, rgb.data()));
    EXPECT_FALSE(PngOutRow(p, rgb.data())) << "past the last row";
    // A refused extra row does not spoil a picture whose rows are all present, unlike the failed
    // write above, which stays failed.
    EXPECT_TRUE(PngOutClose(p));
    std::fclose(f);

    // Sides outside PNG's range.
    for (long s : {0L, -1L, PNG_SIDE_MAX + 1}) {
        // Every call is expected to be refused, so nothing should reach stdout.
        EXPECT_EQ(PngOutOpen(stdout, s, 1, nullptr, nullptr), nullptr) << s;
        EXPECT_EQ(PngOutOpen(stdout, 1, s, nullptr, nullptr), nullptr) << s;
    }
}

TEST(PngViewText, LinkAndScreenRoundTripAndMalformedTextIsRefused)
{
    char text[PNG_TEXT_MAX], link[PNG_TEXT_MAX];
    int w = 0, h = 0;
    ASSERT_TRUE(PngViewText(text, sizeof text, "e1,81,0,0.1,0.1", 640, 480));
    EXPECT_STREQ(text, "e1,81,0,0.1,0.1 640x480");
    ASSERT_TRUE(PngViewParse(text, link, sizeof link, &w, &h));
    EXPECT_STREQ(link, "e1,81,0,0.1,0.1");
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    // 65535 is the largest side accepted; "e1 65536x1" below is refused.
    ASSERT_TRUE(PngViewParse("e1 1x65535", link, sizeof link, &w, &h));
    EXPECT_EQ(h, 65535);

    char small[8];
    EXPECT_FALSE(PngViewText(small, sizeof small, "e1,81,0,0.1,0.1", 640, 480));
    // On a buffer too small for "link WxH", the text is expected to be left empty rather than cut
    // short.
    EXPECT_STREQ(small, "");

    // The refused forms are an empty link, a missing or empty size, stray or doubled spaces, zero,
    // a leading zero, a value above 65535, a sign, capital X, an extra factor, and a link that
    // itself contains a space.
    for (const char *bad : {"", "e1,81", " 640x480", "e1 640x", "e1 x480", "e1 640x480 ", "e1  640x480",
                            "e1 0x480", "e1 640x0", "e1 065x480", "e1 65536x1", "e1 -640x480", "e1 640X480",
                            "e1 640x480x2", "a b 640x480"}) {
        EXPECT_FALSE(PngViewParse(bad, link, sizeof link, &w, &h)) << "'" << bad << "'";
    }
    // The 15-character link does not fit in 4 bytes, so the parse fails.
    EXPECT_FALSE(PngViewParse("e1,81,0,0.1,0.1 640x480", link, 4, &w, &h)) << "link longer than its room";
}

} // namespace
