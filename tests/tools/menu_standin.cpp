// Stands in for the handheld's menu program in end-to-end tests: writes the
// argument list it was started with and its working directory to the file
// $MENU_RECORD, one "argc N", "argv[i] TEXT" and "cwd DIR" line each, and
// exits with status 42 so the test can tell it ran in the program's place.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char *argv[])
{
    const char *path = std::getenv("MENU_RECORD");
    std::FILE *f = path != nullptr ? std::fopen(path, "w") : nullptr;
    if (f == nullptr)
        return 3;
    char cwd[4096];
    std::fprintf(f, "argc %d\n", argc);
    for (int i = 0; i < argc; ++i)
        std::fprintf(f, "argv[%d] %s\n", i, argv[i]);
    std::fprintf(f, "cwd %s\n", getcwd(cwd, sizeof cwd) != nullptr ? cwd : "?");
    std::fclose(f);
    return 42;
}
