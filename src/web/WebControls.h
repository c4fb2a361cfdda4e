/* The page's own controls, next to the desktop's keys it takes as they are
 * (desk_keys): the key p and the gestures, which the page's scripts handle
 * before anything reaches the program (save.js, gestures.js), and the
 * on-screen controls of index.html, each pressing the keys its data-key
 * names (controls.js, WebKeys.cpp). Nothing in the program reads this table
 * at run time: tools/controls.py writes the page's hint lines and the docs'
 * touch column from it, and fails when index.html's controls are not the
 * ones listed here. */
#ifndef CARPET_WEB_CONTROLS_H
#define CARPET_WEB_CONTROLS_H

enum web_kind {
    WEB_KEY,    /* a key the page keeps for itself */
    WEB_MOUSE,  /* the mouse on the canvas */
    WEB_TOUCH   /* fingers on the canvas, and the on-screen controls */
};

struct web_control {
    web_kind kind;
    const char *name;   /* the input as the docs name it */
    const char *keys;   /* an on-screen control's data-key, or NULL */
    const char *help;   /* what it does, for the docs */
    const char *hint;   /* its words in the page's hint line, or NULL */
};

/* Ends with a row whose name is NULL. */
extern const web_control web_controls[];

#endif
