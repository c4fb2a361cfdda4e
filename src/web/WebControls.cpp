#include "WebControls.h"

#include <stddef.h>

/* A control's help is that of the key(s) it stands for; a diagonal, like the
 * handheld's stick, holds two arrows. */
const web_control web_controls[] = {
    {WEB_KEY, "p", NULL, "save the picture as a PNG file", "p saves the picture"},
    {WEB_MOUSE, "drag with the left button", NULL, "drag the carpet: the point under the pointer stays under it",
     "drag to move, wheel to resize"},
    {WEB_MOUSE, "wheel up", NULL, "make the carpet larger about the pointer", "drag to move, wheel to resize"},
    {WEB_MOUSE, "wheel down", NULL, "make the carpet smaller about the pointer", "drag to move, wheel to resize"},
    {WEB_TOUCH, "drag with one finger", NULL, "drag the carpet: the point under the pointer stays under it",
     "drag to move"},
    {WEB_TOUCH, "pinch with two fingers", NULL, "make the carpet larger or smaller about the point between the fingers",
     "pinch to resize"},
    {WEB_TOUCH, "pad up-left", "ArrowUp ArrowLeft", "move the carpet down and right", "hold the buttons"},
    {WEB_TOUCH, "pad up", "ArrowUp", "move the carpet down", "hold the buttons"},
    {WEB_TOUCH, "pad up-right", "ArrowUp ArrowRight", "move the carpet down and left", "hold the buttons"},
    {WEB_TOUCH, "pad left", "ArrowLeft", "move the carpet right", "hold the buttons"},
    {WEB_TOUCH, "pad right", "ArrowRight", "move the carpet left", "hold the buttons"},
    {WEB_TOUCH, "pad down-left", "ArrowDown ArrowLeft", "move the carpet up and right", "hold the buttons"},
    {WEB_TOUCH, "pad down", "ArrowDown", "move the carpet up", "hold the buttons"},
    {WEB_TOUCH, "pad down-right", "ArrowDown ArrowRight", "move the carpet up and left", "hold the buttons"},
    {WEB_TOUCH, "grow", "w", "make the carpet larger", "hold the buttons"},
    {WEB_TOUCH, "shrink", "s", "make the carpet smaller", "hold the buttons"},
    {WEB_TOUCH, "step +", "q", "raise the step by 1", "hold the buttons"},
    {WEB_TOUCH, "step -", "a", "lower the step by 1", "hold the buttons"},
    {WEB_TOUCH, "reset", "e", "back to the start: centred, first size, step 1", "reset starts over"},
    {WEB_TOUCH, "explore", "d", "explore: any depth, steady colours (again: back)", NULL},
    {WEB_TOUCH, "full screen", NULL, "switch to full screen and back", NULL},
    {WEB_TOUCH, "save picture", NULL, "save the picture as a PNG file", "save keeps it"},
    {WEB_KEY, NULL, NULL, NULL, NULL}
};
