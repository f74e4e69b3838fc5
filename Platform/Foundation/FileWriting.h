#pragma once

#include "Result.h"

#include <QByteArray>
#include <QString>

namespace FileWriting {

// Writes `data` to `path` whole or not at all: into a temporary file beside
// it, then one rename over the old file. Whatever was at `path` stays as it
// was when any step fails; the failure carries the system's reason.
Status writeAtomically(const QString& path, const QByteArray& data);

} // namespace FileWriting
