#include "Rand.h"

#include <stdlib.h>

int cRand(int a, int b)
{
    return qRand(a, b);
}

float qRandFloat(float a, float b)
{
    /* The maximum goes through float first: for a 31-bit generator it rounds
     * up to 2^31, so the largest draws give t == 1.0f and the result b. */
    float max = (float)RAND_MAX;
    float t = (float)((double)nRand() / ((double)max + 1.0));
    return a + t * (b - a);
}

int rand_list[RND_LIST_SIZE];
int rand_pos;
Uint32 rand_regulator;
Uint32 rand_interval;
Uint32 gfl_start;

Uint32 (*rnd_ticks)(void) = SDL_GetTicks;
time_t (*rnd_time)(time_t *) = time;

int GetFromList(void)
{
    gfl_start = rnd_ticks();
    for (;;) {
        int v = rand_list[rand() % RND_LIST_SIZE];
        /* Busy-wait on purpose: the pool is searched until the budget runs out. */
        if (rnd_ticks() >= (Uint32)(gfl_start + 100))
            return rand();
        if (v != 0)
            return v;
    }
}

void rnd_AddList(void)
{
    int i, slot, r;

    if (rnd_ticks() < (Uint32)(rand_regulator + rand_interval))
        return;

    /* The last empty slot wins; 0 doubles as "none found", so the search
     * never settles on slot 0 and a full pool overwrites a random slot. */
    slot = 0;
    for (i = 0; i < RND_LIST_SIZE; ++i)
        if (rand_list[i] == 0)
            slot = i;
    if (slot != 0) {
        rand_list[slot] = rand();
    } else {
        int j = rand() % RND_LIST_SIZE;
        rand_list[j] = rand();
    }

    r = rand() % 300;
    if (r <= 100)
        srand((unsigned)rnd_time(NULL));
    else if (r <= 200)
        srand(rnd_ticks());
    else
        srand((unsigned)GetFromList());

    rand_pos = GetFromList();
    rand_interval = (Uint32)qRand(100, 500);
    rand_regulator = rnd_ticks();
}
