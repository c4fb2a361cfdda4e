/* Rand: the program's only source of chance.
 *
 * The lower half scales draws of the C library's rand() into ranges. The
 * upper half keeps a pool of earlier draws and, whenever its refill is due,
 * reseeds the generator from the wall clock, SDL's tick count or the pool. */
#ifndef CARPET_RAND_H
#define CARPET_RAND_H

#include <stdlib.h>
#include <time.h>
#include "SDL.h"

#define RND_LIST_SIZE 1000

/* One value of rand(). */
inline int nRand(void)
{
    return rand();
}
/* a + nRand() % (b - a): a value in a ... b - 1 when a < b (biased low).
 * Inline: the renderer calls it three times per square with constant
 * bounds, and the remainder by a constant is far cheaper than a division. */
inline int qRand(int a, int b)
{
    return a + nRand() % (b - a);
}
/* The same computation as qRand. */
int cRand(int a, int b);
/* a + t * (b - a), t = nRand() / (RAND_MAX + 1) rounded to float. */
float qRandFloat(float a, float b);

/* Pool state; every value is zero at program start. A slot of 0 is empty. */
extern int rand_list[RND_LIST_SIZE];
extern int rand_pos;            /* result of the last refill's final lookup */
extern Uint32 rand_regulator;   /* ticks at the end of the last refill */
extern Uint32 rand_interval;    /* ms after rand_regulator the next refill is due */
extern Uint32 gfl_start;        /* ticks at which the current GetFromList began */

/* The two clocks the pool reads. They are SDL_GetTicks and time, and the
 * program never changes them; tests point them at clocks of their own. */
extern Uint32 (*rnd_ticks)(void);
extern time_t (*rnd_time)(time_t *);

/* A non-zero pool value, or a fresh rand() when none turns up within 100 ms. */
int GetFromList(void);
/* Refill one slot and reseed the generator, if the interval has run out. */
void rnd_AddList(void);

#endif
