/* Prints every table of bindings the programs are built with, one row a
 * line, for tools/controls.py to write the docs from:
 *
 *   table TAB input TAB mods TAB held|press TAB name TAB help TAB hint TAB keys
 *
 * table: desktop (the keys the desktop and the web page share),
 * desktop-window and desktop-mouse (the desktop program's own), handheld,
 * and web-key, web-mouse, web-touch (the page's own). Fields a table does
 * not have are empty. */
#include <stdio.h>

#include "Desktop.h"
#include "Handheld.h"
#include "Window.h"
#include "WebControls.h"

static const char *Text(const char *s)
{
    return s != NULL ? s : "";
}

static void Bindings(const char *table, const binding *rows)
{
    for (; rows->name != NULL; ++rows)
        printf("%s\t%d\t%u\t%s\t%s\t%s\t%s\t\n", table, rows->input, rows->mods, rows->held ? "held" : "press",
               rows->name, rows->help, Text(rows->hint));
}

int main(void)
{
    const desk_mouseBinding *m;
    const web_control *w;
    static const char *const kinds[] = {"web-key", "web-mouse", "web-touch"};

    Bindings("desktop", desk_keys);
    Bindings("desktop-window", desk_windowKeys);
    for (m = desk_mouse; m->name != NULL; ++m)
        printf("desktop-mouse\t%d\t0\t%s\t%s\t%s\t\t\n", m->button, "press", m->name,
               m->help);
    Bindings("handheld", hh_buttons);
    for (w = web_controls; w->name != NULL; ++w)
        printf("%s\t\t0\t\t%s\t%s\t%s\t%s\n", kinds[w->kind], w->name, w->help, Text(w->hint), Text(w->keys));
    return 0;
}
