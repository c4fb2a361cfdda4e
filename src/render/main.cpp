// carpet_render: posters and zoom films of the carpet, from a link.
#include "Render.h"

int main(int argc, char **argv)
{
    RenderCatchSignals();
    return RenderMain(argc, argv);
}
