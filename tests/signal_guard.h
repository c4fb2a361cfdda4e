// For tests that install the quit-signal handlers: a guard that puts SIGTERM
// and SIGINT back as they were, and forgets any recorded signal, when it
// goes; and the ways a quit reaches a front end's frame.
#ifndef CARPET_TESTS_SIGNAL_GUARD_H
#define CARPET_TESTS_SIGNAL_GUARD_H

#include <signal.h>

#include "QuitSignal.h"

class SignalGuard {
public:
    // Both signals start from their default dispositions.
    SignalGuard()
    {
        sigaction(SIGTERM, nullptr, &savedTerm_);
        sigaction(SIGINT, nullptr, &savedInt_);
        signal(SIGTERM, SIG_DFL);
        signal(SIGINT, SIG_DFL);
        qsig_received = 0;
    }
    ~SignalGuard()
    {
        sigaction(SIGTERM, &savedTerm_, nullptr);
        sigaction(SIGINT, &savedInt_, nullptr);
        qsig_received = 0;
    }
    SignalGuard(const SignalGuard &) = delete;
    SignalGuard &operator=(const SignalGuard &) = delete;

    // Whether sig is handled by something other than its default action, so
    // that raising it cannot end the test program.
    static bool Caught(int sig)
    {
        struct sigaction now;
        sigaction(sig, nullptr, &now);
        return now.sa_handler != SIG_DFL;
    }

    // Installs the program's handlers and delivers sig to this process, as
    // kill would: false when no handler took it (it was not raised).
    static bool Deliver(int sig)
    {
        qsig_Install();
        return Caught(sig) && raise(sig) == 0;
    }

private:
    struct sigaction savedTerm_, savedInt_;
};

// The ways a quit arrives: 0 for SDL's quit event (the window closed), or a
// termination signal.
const int kQuitWays[] = {0, SIGTERM, SIGINT};
inline const char *QuitWayName(int way)
{
    return way == 0 ? "SDL_QUIT" : way == SIGTERM ? "SIGTERM" : "SIGINT";
}

#endif
