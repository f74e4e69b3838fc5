#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

// What the core and window entry files share: the scratch files and folders
// the readers get their input through (FuzzEntries.cpp).
namespace FuzzEntries {

constexpr int kMaxScratchPackageFiles = 32;

// The input as the contents of one scratch file with that suffix.
QString scratchFile(const QByteArray& contents, const char* suffix);

// A scratch folder `name` (made afresh) from the input: the input up to the
// first "\n--gxfile " is the file `firstFile`; each part after it is
// "<relative path>\n<contents>". Paths of more than four parts, or with any
// character but ASCII letters, digits, space, '.', '_' and '-', are left out,
// so the input never leaves the folder.
QString scratchPackage(const QByteArray& contents, const QString& name, const QString& firstFile);

// Old archives and documents bring pictures into the container: a scratch
// one keeps them out of the user's.
void useScratchContainer();

} // namespace FuzzEntries
