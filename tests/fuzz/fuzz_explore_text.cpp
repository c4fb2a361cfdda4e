// The explore link text under arbitrary input. Input: a text (the bytes up
// to the first NUL, or all of them), then, after that NUL, moves and resizes
// as 5-byte records (a kind byte, then a little-endian 32-bit amount).
//
// Checked:
// - a text the parser accepts formats back to itself, byte for byte;
// - a text it refuses leaves the view as it was;
// - a view reached from the accepted one (or the start view) by the moves
//   and resizes formats to a text that parses back to that same view.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Explore.h"
#include "ExploreText.h"
#include "FuzzInput.h"

namespace {

const int kW = 640, kH = 480;

bool SameView(const explore &a, const explore &b)
{
    return a.x.whole == b.x.whole && a.y.whole == b.y.whole && a.x.pan == b.x.pan && a.y.pan == b.y.pan &&
           std::memcmp(a.x.digit, b.x.digit, sizeof a.x.digit) == 0 &&
           std::memcmp(a.y.digit, b.y.digit, sizeof a.y.digit) == 0 && a.side0 == b.side0 &&
           a.zoom == b.zoom && a.level == b.level && a.w == b.w && a.h == b.h;
}

void Check(bool ok, const char *what, const std::string &text)
{
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", what, text.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const uint8_t *nul = static_cast<const uint8_t *>(std::memchr(data, 0, size));
    size_t len = nul != nullptr ? static_cast<size_t>(nul - data) : size;
    std::string text(reinterpret_cast<const char *>(data), len);

    explore start;
    if (!ExploreFromView(&start, NP(kW / 2, kH / 2), VIEW_START_BASE, kW, kH))
        std::abort();
    explore e = start;
    char out[EXPLORE_TEXT_MAX];
    if (ExploreParse(&e, text.c_str(), kW, kH)) {
        Check(ExploreFormat(&e, out, sizeof out), "an accepted text does not format", text);
        Check(text == out, "an accepted text formats to another", text + " -> " + out);
    } else {
        Check(SameView(e, start), "a refused text changed the view", text);
    }

    FuzzInput in(nul != nullptr ? nul + 1 : data + size, nul != nullptr ? size - len - 1 : 0);
    for (int n = 0; n < 64 && !in.Empty(); ++n) {
        uint8_t kind = in.U8();
        int32_t amount = static_cast<int32_t>(in.U32());
        switch (kind % 4) {
        case 0:
            ExplorePanBy(&e, amount, 0);
            break;
        case 1:
            ExplorePanBy(&e, 0, amount);
            break;
        case 2:
            ExploreZoomUnits(&e, (kind >> 2) * 10.0, (kind >> 5) * 60.0, amount);
            break;
        default: {
            // The d key from a standard view of any base and centre.
            point c = NP(amount, static_cast<Sint32>(in.U32()));
            ExploreFromView(&e, c, static_cast<Sint32>(in.U32()), kW, kH);
            break;
        }
        }
        Check(ExploreFormat(&e, out, sizeof out), "a reachable view does not format", text);
        explore back, settled = e;
        ExploreSettle(&settled);
        Check(ExploreParse(&back, out, kW, kH), "a reachable view's text is refused", out);
        Check(SameView(back, settled), "a reachable view's text opens another view", out);
    }
    return 0;
}
