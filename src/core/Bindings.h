/* Input bindings as data. Each front end keeps one table of rows: the
 * input, what it holds while down and what it does once per press, and how
 * the docs name it and say what it does. The event handling looks the input
 * up and runs the row; tools/controls.py writes every list of controls in
 * the docs and packages from the same rows (through tools/print_controls).
 *
 * Adding a binding: one row, and its action when it does more than hold
 * flags; then `cmake --build --preset native --target controls` writes the
 * texts again (the unit test controls_generated fails until it has). */
#ifndef CARPET_BINDINGS_H
#define CARPET_BINDINGS_H

#include "View.h"

/* The held-input flags as bits, for a row to name the flags it holds. */
enum {
    HOLD_Y_PLUS = 1,
    HOLD_Y_MINUS = 2,
    HOLD_X_PLUS = 4,
    HOLD_X_MINUS = 8,
    HOLD_BASE_PLUS = 16,
    HOLD_BASE_MINUS = 32
};

/* A once-per-press action on the view state. */
typedef void (*view_action)(view *v);

struct binding {
    int input;          /* key symbol or button index */
    unsigned mods;      /* modifier keys of which one must be down, 0 for
                         * none; modifiers a row does not ask for never
                         * block it */
    unsigned held;      /* HOLD_ bits: set on press, cleared on release */
    view_action press;  /* once per press, after the flags are set; NULL
                         * for none. A release only clears the flags. */
    const char *name;   /* the input as the docs name it */
    const char *help;   /* what it does, for the docs */
    const char *hint;   /* its words in the web page's hint line, or NULL;
                         * equal words of rows in a row are shown once */
};

/* A table ends with a row whose name is NULL. */
#define BINDING_END {0, 0, 0, NULL, NULL, NULL, NULL}

/* Any modifier: how a release looks its input up, so that letting go of a
 * modifier first still clears what the press held. */
#define BINDING_ANY_MODS (~0u)

/* The first row of table for input with the modifiers mods down, or NULL. */
const binding *BindingFind(const binding *table, int input, unsigned mods);
/* Set or clear the held-input flags of the HOLD_ bits in held. */
void BindingHold(view *v, unsigned held, bool on);
/* A press (down) or release of input: the row's flags, then on a press its
 * action. False, and nothing done, when no row binds the input. */
bool BindingInput(view *v, const binding *table, int input, unsigned mods, bool down);

#endif
