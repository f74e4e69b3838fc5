// The process's entry point: the application's font manager and font panel
// classes first, then the application object with its name and icon and the
// application loop. The document controller takes over start-up
// once it exists; until then one empty document window opens.
#include "Sources/Application/GXApplication.h"

int main(int argc, char** argv)
{
    GXApplication::installFontClasses();
    return GXApplication::run(argc, argv);
}
