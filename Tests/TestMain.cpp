// Entry point of every test executable: a QApplication on the platform that
// CTest chose (offscreen unless the test needs a real X server), with the
// standard folders in Qt's test mode so that tests never touch the user's
// settings or data.
#include "Tests/Support/TestPaths.h"

#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The bundle's resources are the source tree's, also when a test binary
    // is run by hand rather than through CTest.
    TestPaths::useSourceResources();
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("GlyphexTests"));
    QApplication::setApplicationName(QStringLiteral("GlyphexTests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
