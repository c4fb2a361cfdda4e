#include "QuitSignal.h"

volatile sig_atomic_t qsig_received = 0;

#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)

#include <string.h>

/* Async-signal-safe: one store to a sig_atomic_t, errno untouched. */
static void Record(int sig)
{
    qsig_received = sig;
}

/* SA_RESTART, as SDL's own handler (installed with signal()) has: a system
 * call the signal interrupts in SDL or the C library resumes instead of
 * failing with EINTR. */
static void TakeOver(int sig)
{
    struct sigaction old, sa;

    if (sigaction(sig, NULL, &old) != 0)
        return;
    if (old.sa_handler != SIG_DFL)
        return;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = Record;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, NULL);
}

void qsig_Install(void)
{
    TakeOver(SIGTERM);
    TakeOver(SIGINT);
}

#else

void qsig_Install(void)
{
}

#endif
