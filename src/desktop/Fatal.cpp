#include "Desktop.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#ifdef _WIN32
#include <windows.h>
#endif

void desk_Fatal(int status, const char *format)
{
    const char *error = SDL_GetError();
    /* Room for the whole text: the format less its %s, plus SDL's text. */
    char *text = (char *)malloc(strlen(format) + strlen(error) + 1);

    if (text != NULL) {
        sprintf(text, format, error);
#ifdef _WIN32
        MessageBoxA(NULL, text, "Error", MB_ICONERROR);
#else
        fputs(text, stderr);
#endif
        free(text);
    }
    exit(status);
}
