// Events for the view modules' fuzz programs, and the bounds on one input.
#ifndef CARPET_FUZZ_EVENTS_H
#define CARPET_FUZZ_EVENTS_H

#include <functional>
#include <vector>

#include "SDL.h"
#include "FuzzInput.h"

// Events one input may queue in all, well under what SDL's queue holds
// (127), so a push never fails; and frames it may run.
const int kMaxEvents = 64;
const int kMaxFrames = 16;

// Key symbols the fuzz programs send: 0 ... 511, every value SDL's key
// enumeration can hold (SDL itself sends only those below SDLK_LAST).
const unsigned kKeySymbols = 512;

// An event of any type SDL 1.2 has, with arbitrary contents; key events get
// a symbol and modifiers their enumerations can hold, a window-manager event
// a message SDL can copy.
SDL_Event FuzzRawEvent(FuzzInput &in);
// An event of one type with nothing else set.
SDL_Event FuzzEvent(Uint8 type);
// Queues an event, or reports a finding when SDL refuses it.
void FuzzPush(const SDL_Event &e);

// An input's operations, one byte each (taken modulo kOperationCodes) and
// their arguments. Codes below kFirstFrameCode make an event: make_event
// reads its arguments and fills it in, or returns false to leave it out; the
// event is queued in SDL and in `queued`. The others run a frame, which
// reads its own arguments and takes the events queued since the last one.
// Up to kMaxEvents events and kMaxFrames frames; events still queued at the
// end get one more frame.
const unsigned kOperationCodes = 8;
const unsigned kFirstFrameCode = 6;
void FuzzRunOperations(FuzzInput &in, const std::function<bool(unsigned, SDL_Event &)> &make_event,
                       const std::function<void(const std::vector<SDL_Event> &)> &frame);

#endif
