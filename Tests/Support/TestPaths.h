#pragma once

// Where the tests and benchmarks find the files of the source tree: the test
// data, the bundle's resources, the fuzz corpora. The tree's place is known to
// one small generated file only, so that every other translation unit is
// compiled the same in any clone and the compiler cache serves them all.

#include <QString>

namespace TestPaths {

// The source tree's root, absolute.
QString sourceTree();
// A file or folder of the source tree, by its path from the root.
QString source(const QString& relative);
// A file or folder under Tests/Data.
QString testData(const QString& relative);
// Points GLYPHEX_RESOURCES at the tree's Resources folder unless it is set,
// so that a test or benchmark run by hand, from any folder, finds the bundle.
void useSourceResources();

} // namespace TestPaths
