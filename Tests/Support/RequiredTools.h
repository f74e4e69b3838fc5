#pragma once

// Checks that need a program or package scripts/install-deps installs (the
// storage server, s3cmd, qpdf, xclip, fonts, ...). Under `make test`, which
// sets GLYPHEX_REQUIRE_TEST_TOOLS, a missing one fails the test with the
// reason, so that a failed installation cannot pass for a passed check; a
// test program run by hand skips instead.

#include <QtGlobal>

#include <gtest/gtest.h>

inline bool testToolsRequired()
{
    return qEnvironmentVariableIntValue("GLYPHEX_REQUIRE_TEST_TOOLS") != 0;
}

// Ends the test (like GTEST_SKIP) for a missing tool; `reason` streams.
#define GLYPHEX_SKIP_FOR_MISSING_TOOL(reason)                                                                \
    do {                                                                                                  \
        if (testToolsRequired())                                                                          \
            GTEST_FAIL() << reason << " (required under make test; scripts/install-deps installs it)";   \
        else                                                                                              \
            GTEST_SKIP() << reason;                                                                       \
    } while (false)
