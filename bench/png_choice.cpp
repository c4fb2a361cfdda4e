// Which PNG library writes carpet_render's pictures: libpng's png_write_row
// and libspng's progressive encoder, at the settings worth considering, on
// a carpet-like picture (flat squares of colour on black, down to single
// pixels), each timed writing row by row to a file. Also writes the same
// picture as PPM, for `gzip -1` and `pigz -1` to be timed beside them
// (bench/png_choice.sh runs all of it and prints the table).
//
//   png_choice W H FOLDER
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <png.h>
#include <spng.h>
#include <zlib.h>

#include "Png.h"

namespace {

// The carpet filling an H x H square in the middle of a W x H picture: a
// pixel takes the colour of the first middle cell that holds it, hashed
// from the cell's path; black where no cell a pixel or more wide does.
std::vector<unsigned char> Carpet(long w, long h)
{
    std::vector<unsigned char> rgb((size_t)w * h * 3, 0);
    const long side = h, left = (w - h) / 2;
    for (long y = 0; y < h; ++y) {
        for (long x = left; x < left + side && x < w; ++x) {
            double fx = (double)(x - left) / side, fy = (double)y / side, cell = side;
            unsigned long long hash = 0x9e3779b97f4a7c15ull;
            while (cell >= 3) {
                int cx = (int)(fx * 3), cy = (int)(fy * 3);
                hash = (hash ^ (unsigned long long)(cx * 3 + cy + 1)) * 0x100000001b3ull;
                hash ^= hash >> 29;
                if (cx == 1 && cy == 1) {
                    unsigned char *p = &rgb[((size_t)y * w + x) * 3];
                    p[0] = (unsigned char)(hash >> 8);
                    p[1] = (unsigned char)(hash >> 24);
                    p[2] = (unsigned char)(hash >> 40);
                    break;
                }
                fx = fx * 3 - cx;
                fy = fy * 3 - cy;
                cell /= 3;
            }
        }
    }
    return rgb;
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

long Size(const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return -1;
    std::fseek(f, 0, SEEK_END);
    long n = std::ftell(f);
    std::fclose(f);
    return n;
}

void Report(const char *what, double seconds, const std::string &path)
{
    std::printf("%-44s %7.3f s %12ld bytes\n", what, seconds, Size(path));
    std::fflush(stdout);
}

// The writer carpet_render uses.
void Ours(const std::vector<unsigned char> &rgb, long w, long h, const std::string &path)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    png_out *p = PngOutOpen(f, w, h, PNG_VIEW_KEY, "e1,81,0,0.1,0.1 640x480");
    for (long y = 0; y < h; ++y)
        PngOutRow(p, &rgb[(size_t)y * w * 3]);
    PngOutClose(p);
    std::fclose(f);
}

void Libpng(const std::vector<unsigned char> &rgb, long w, long h, const std::string &path, int level, int filter,
            int strategy)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "libpng failed\n");
        std::exit(1);
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, (png_uint_32)w, (png_uint_32)h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (filter >= 0)
        png_set_filter(png, PNG_FILTER_TYPE_BASE, filter);
    if (level >= 0)
        png_set_compression_level(png, level);
    if (strategy >= 0)
        png_set_compression_strategy(png, strategy);
    png_write_info(png, info);
    for (long y = 0; y < h; ++y)
        png_write_row(png, &rgb[(size_t)y * w * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

void Spng(const std::vector<unsigned char> &rgb, long w, long h, const std::string &path, int level, int filter,
          int strategy)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    spng_ctx *ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_png_file(ctx, f);
    spng_ihdr ihdr = {};
    ihdr.width = (uint32_t)w;
    ihdr.height = (uint32_t)h;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx, &ihdr);
    if (level >= 0)
        spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, level);
    if (filter >= 0)
        spng_set_option(ctx, SPNG_FILTER_CHOICE, filter);
    if (strategy >= 0)
        spng_set_option(ctx, SPNG_IMG_COMPRESSION_STRATEGY, strategy);
    int r = spng_encode_image(ctx, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    for (long y = 0; r == 0 && y < h; ++y) {
        r = spng_encode_row(ctx, &rgb[(size_t)y * w * 3], (size_t)w * 3);
        if (r == SPNG_EOI)
            r = 0;
    }
    if (r != 0)
        std::fprintf(stderr, "libspng: %s\n", spng_strerror(r));
    spng_ctx_free(ctx);
    std::fclose(f);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: png_choice W H FOLDER\n");
        return 2;
    }
    const long w = std::atol(argv[1]), h = std::atol(argv[2]);
    const std::string dir = argv[3];
    std::vector<unsigned char> rgb = Carpet(w, h);

    double t = Now();
    FILE *f = std::fopen((dir + "/carpet.ppm").c_str(), "wb");
    std::fprintf(f, "P6\n%ld %ld\n255\n", w, h);
    std::fwrite(rgb.data(), 1, rgb.size(), f);
    std::fclose(f);
    Report("PPM, written", Now() - t, dir + "/carpet.ppm");

    t = Now();
    Ours(rgb, w, h, dir + "/ours.png");
    Report("Png.h (libpng, level 1, no filter)", Now() - t, dir + "/ours.png");
    t = Now();
    Libpng(rgb, w, h, dir + "/png1rle.png", 1, PNG_FILTER_NONE, Z_RLE);
    Report("libpng, level 1, no filter, Z_RLE", Now() - t, dir + "/png1rle.png");
    t = Now();
    Libpng(rgb, w, h, dir + "/png1sub.png", 1, PNG_FILTER_SUB, -1);
    Report("libpng, level 1, Sub", Now() - t, dir + "/png1sub.png");
    t = Now();
    Libpng(rgb, w, h, dir + "/pngdef.png", -1, -1, -1);
    Report("libpng, its defaults", Now() - t, dir + "/pngdef.png");
    t = Now();
    Spng(rgb, w, h, dir + "/spng1rle.png", 1, SPNG_FILTER_CHOICE_NONE, Z_RLE);
    Report("libspng, level 1, no filter, Z_RLE", Now() - t, dir + "/spng1rle.png");
    t = Now();
    Spng(rgb, w, h, dir + "/spng1.png", 1, SPNG_FILTER_CHOICE_NONE, Z_DEFAULT_STRATEGY);
    Report("libspng, level 1, no filter", Now() - t, dir + "/spng1.png");
    t = Now();
    Spng(rgb, w, h, dir + "/spngdef.png", -1, -1, -1);
    Report("libspng, its defaults", Now() - t, dir + "/spngdef.png");
    return 0;
}
