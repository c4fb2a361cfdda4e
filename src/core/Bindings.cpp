/*
 * Binds inputs to view changes: BindingInput finds the first matching row in a table that ends at
 * a NULL name, sets or clears that row's HOLD_ flags on the view, and on a press alone runs its
 * action.
 */
#include "Bindings.h"

const binding *BindingFind(const binding *table, int input, unsigned mods)
{
    for (; table->name != NULL; ++table)
        if (table->input == input && (table->mods == 0 || (table->mods & mods) != 0))
            return table;
    return NULL;
}

void BindingHold(view *v, unsigned held, bool on)
{
    if (held & HOLD_Y_PLUS)
        v->yPlus = on;
    if (held & HOLD_Y_MINUS)
        v->yMinus = on;
    if (held & HOLD_X_PLUS)
        v->xPlus = on;
    if (held & HOLD_X_MINUS)
        v->xMinus = on;
    if (held & HOLD_BASE_PLUS)
        v->basePlus = on;
    if (held & HOLD_BASE_MINUS)
        v->baseMinus = on;
}

bool BindingInput(view *v, const binding *table, int input, unsigned mods, bool down)
{
    const binding *row = BindingFind(table, input, down ? mods : BINDING_ANY_MODS);

    if (row == NULL)
        return false;
    BindingHold(v, row->held, down);
    if (down && row->press != NULL)
        row->press(v);
    return true;
}
