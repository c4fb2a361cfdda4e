#include "WebGesture.h"

#include <emscripten.h>

#include "Gesture.h"

static view *web_view;
static gesture web_gesture;

void web_GestureAttach(view *v)
{
    web_view = v;
    GestureInit(&web_gesture, v);
}

void web_GestureDraw(void)
{
    GestureDraw(&web_gesture, web_view);
}

extern "C" EMSCRIPTEN_KEEPALIVE void web_GestureStart(double x, double y)
{
    GestureStart(&web_gesture, web_view, x, y);
}

extern "C" EMSCRIPTEN_KEEPALIVE void web_GestureMove(double x, double y, double ratio)
{
    GestureMove(&web_gesture, web_view, x, y, ratio);
}

extern "C" EMSCRIPTEN_KEEPALIVE void web_GestureWheel(double x, double y, double notches)
{
    GestureWheel(&web_gesture, web_view, x, y, notches);
}
