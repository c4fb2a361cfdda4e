/*
 * Keeps the view given at attach and forwards the page's exported gesture calls to the shared
 * pointer rule on it; attach must come first, since it also calls desk_PointerInit.
 */
#include "WebGesture.h"

#include <emscripten.h>

#include "Pointer.h"

static view *web_view;

void web_GestureAttach(view *v)
{
    web_view = v;
    desk_PointerInit(v);
}

void web_GestureDraw(void)
{
    desk_PointerDraw(web_view);
}

extern "C" EMSCRIPTEN_KEEPALIVE void web_GestureStart(double x, double y)
{
    desk_PointerStart(web_view, x, y);
}

extern "C" EMSCRIPTEN_KEEPALIVE void web_GestureMove(double x, double y, double ratio)
{
    desk_PointerMove(web_view, x, y, ratio);
}

extern "C" EMSCRIPTEN_KEEPALIVE void web_GestureWheel(double x, double y, double notches)
{
    desk_PointerWheel(web_view, x, y, notches);
}
