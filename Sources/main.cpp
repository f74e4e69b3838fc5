// The process's entry point: the application object with its name and icon,
// then the application loop. The document controller takes over start-up
// once it exists; until then one empty document window opens.
#include "Sources/Application/GXApplication.h"

int main(int argc, char** argv)
{
    return GXApplication::run(argc, argv);
}
