/*
 * Joins paths onto a root compiled in as a string, without checking that they exist.
 */
#include "Tests/Support/TestPaths.h"

#include <QDir>
#include <QFile>

// Defined in the generated SourceTree.cpp of the build folder.
extern const char* const glyphexSourceTree;

namespace TestPaths {

QString sourceTree()
{
    return QString::fromUtf8(glyphexSourceTree);
}

QString source(const QString& relative)
{
    // An absolute path comes back unchanged, without the root.
    return QDir(sourceTree()).filePath(relative);
}

QString testData(const QString& relative)
{
    return source(QStringLiteral("Tests/Data/") + relative);
}

void useSourceResources()
{
    // A variable set to an empty string is overwritten too.
    if (qEnvironmentVariableIsEmpty("GLYPHEX_RESOURCES"))
        qputenv("GLYPHEX_RESOURCES", QFile::encodeName(source(QStringLiteral("Resources"))));
}

} // namespace TestPaths
