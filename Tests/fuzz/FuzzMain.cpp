// One libFuzzer target: the reader named by GLYPHEX_FUZZ_TARGET.
#include "FuzzEntries.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>

namespace {

const FuzzEntries::Entry* target = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Text in archives reaches the font database, which needs the GUI
    // application the program always has; no window is ever shown.
    // The engine draws on its own hidden X window, whatever Qt's platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication* application = new QGuiApplication(*argc, *argv);
    (void)application;
    // Fontconfig reads its configuration once and keeps it: done here, before
    // the first input, so that it is not taken for that input's leak.
    (void)QFontDatabase::families();
    FuzzEntries::setUp(FuzzEntries::drawsWithEngine(GLYPHEX_FUZZ_TARGET));
    target = FuzzEntries::find(GLYPHEX_FUZZ_TARGET);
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
