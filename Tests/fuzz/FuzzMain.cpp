// One libFuzzer target: the reader named by GLYPHEX_FUZZ_TARGET, from the
// table GLYPHEX_FUZZ_ENTRIES, set up by GLYPHEX_FUZZ_SETUP.
#include "FuzzEntries.h"

#include <QFontDatabase>
#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace {

const FuzzEntries::Entry* target = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Text in archives reaches the font database, and pastes reach the
    // canvas: the application the program always has, on the offscreen
    // platform. The 3D engine draws on its own hidden X window, whatever
    // Qt's platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* application = new QApplication(*argc, *argv);
    (void)application;
    // Fontconfig reads its configuration once and keeps it: done here, before
    // the first input, so that it is not taken for that input's leak.
    (void)QFontDatabase::families();
    if (FuzzEntries::drawsWithEngine(GLYPHEX_FUZZ_TARGET))
        FuzzEntries::setUp(true);
    else
        FuzzEntries::GLYPHEX_FUZZ_SETUP();
    for (const FuzzEntries::Entry& entry : FuzzEntries::GLYPHEX_FUZZ_ENTRIES()) {
        if (entry.name == GLYPHEX_FUZZ_TARGET)
            target = &entry;
    }
    if (!target) {
        std::fprintf(stderr, "no fuzz entry named %s\n", GLYPHEX_FUZZ_TARGET);
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    target->run(data, size);
    return 0;
}
