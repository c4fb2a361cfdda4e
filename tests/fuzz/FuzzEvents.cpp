/*
 * Builds SDL events from fuzz input and pushes them onto SDL's queue. FuzzRunOperations reads one
 * operation byte at a time, either making and queuing an event or running a frame over the events
 * queued since the previous frame.
 */
#include "FuzzEvents.h"

#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"

SDL_Event FuzzEvent(Uint8 type)
{
    SDL_Event e;
    std::memset(&e, 0, sizeof e);
    e.type = type;
    return e;
}

SDL_Event FuzzRawEvent(FuzzInput &in)
{
    // Big enough for SDL's window-manager message on any platform.
    alignas(16) static unsigned char wm_message[1024];

    // Byte 0 is the type; the loop then fills every later byte from input.
    SDL_Event e = FuzzEvent(static_cast<Uint8>(in.U8() % SDL_NUMEVENTS));
    unsigned char *bytes = reinterpret_cast<unsigned char *>(&e);
    for (size_t i = 1; i < sizeof e; ++i)
        bytes[i] = in.U8();
    if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP) {
        uint32_t sym, mod;
        // The fields are read through memcpy and then reduced: a symbol of 600 becomes 88, and the
        // modifiers keep their low 16 bits.
        std::memcpy(&sym, &e.key.keysym.sym, sizeof sym);
        std::memcpy(&mod, &e.key.keysym.mod, sizeof mod);
        e.key.keysym.sym = static_cast<SDLKey>(sym % kKeySymbols);
        e.key.keysym.mod = static_cast<SDLMod>(mod & 0xFFFF);
    }
    if (e.type == SDL_SYSWMEVENT)
        e.syswm.msg = reinterpret_cast<SDL_SysWMmsg *>(wm_message);
    return e;
}

void FuzzPush(const SDL_Event &e)
{
    SDL_Event copy = e;
    if (SDL_PushEvent(&copy) != 0)
        FuzzFail("SDL_PushEvent refused an event of type %d: %s", e.type, SDL_GetError());
}

void FuzzRunOperations(FuzzInput &in, const std::function<bool(unsigned, SDL_Event &)> &make_event,
                       const std::function<void(const std::vector<SDL_Event> &)> &frame)
{
    std::vector<SDL_Event> queued;
    int events = 0, frames = 0;
    while (!in.Empty() && events < kMaxEvents && frames < kMaxFrames) {
        const unsigned code = in.U8() % kOperationCodes;
        if (code >= kFirstFrameCode) {
            frame(queued);
            queued.clear();
            ++frames;
            continue;
        }
        SDL_Event e;
        // A left-out event uses up its code byte but counts toward neither limit.
        if (!make_event(code, e))
            continue;
        FuzzPush(e);
        queued.push_back(e);
        ++events;
    }
    if (!queued.empty())
        frame(queued);
}
