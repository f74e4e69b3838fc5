// One libFuzzer target: the reader named by GLYPHEX_FUZZ_TARGET.
#include "FuzzEntries.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace {

const FuzzEntries::Entry* target = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication* application = new QCoreApplication(*argc, *argv);
    (void)application;
    FuzzEntries::setUp();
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
