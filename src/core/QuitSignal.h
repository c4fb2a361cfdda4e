/* Termination signals as a quit request.
 *
 * SDL 1.2 turns SIGTERM and SIGINT into a quit event from inside its own
 * signal handler, which takes the event queue's lock; a signal that lands
 * while the program already holds that lock (in SDL_PollEvent) deadlocks it.
 * A handler installed before SDL_Init keeps SDL's away (SDL only takes over
 * a signal whose handler is the default one): it records the signal and
 * nothing else, and the front ends' frames read the record as a quit event. */
#ifndef CARPET_QUITSIGNAL_H
#define CARPET_QUITSIGNAL_H

#include <signal.h>

/* The last termination signal received, 0 while none has been. Only the
 * handler writes it; it is never cleared by the program. */
extern volatile sig_atomic_t qsig_received;

/* Installs the recording handler for SIGTERM and SIGINT, each only where
 * its disposition is still the default: an ignored signal stays ignored and
 * a handler someone else installed stays in place. Call it before SDL_Init.
 * Does nothing where there is no POSIX sigaction (Windows, the web). */
void qsig_Install(void);

#endif
