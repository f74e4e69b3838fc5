#pragma once

#include "Platform/Foundation/Result.h"

#include <QString>

// Unpacks a downloaded design archive (zip) into the folder that holds it.
//
// The archive comes from outside, so it is read with care: every entry is
// unpacked into a fresh folder beside the archive first, and only when all
// of them have been read do the top-level entries move into place,
// replacing what is there. An archive Design.<design>.zip writes only its
// design's own names: <design>.gyx4 and its Preview.<design>.jpg,
// Thumbnail.<design>.jpg, Animation.<design>.gif or .mp4; entries under any
// other top-level name (the set's property list, another design's files)
// are left out with a warning, and an archive without <design>.gyx4 is
// refused. The whole archive is refused, leaving nothing behind, when an
// entry has an absolute name, a ".." part, a backslash or an empty part, is a
// link (Unix mode in the external attributes) or encrypted, uses another
// method than stored or deflated, does not end exactly where its header says
// (its compressed data, inflated size and checksum all as declared), or
// when the entries are too many or inflate to more than the limits allow
// (counted as they inflate: declared sizes are not trusted).
//
// One archive path is unpacked by one thread at a time.
class GXDesignArchive
{
public:
    struct Limits
    {
        int maximumEntries = 10000;
        qint64 maximumEntryBytes = qint64(256) * 1024 * 1024;
        qint64 maximumTotalBytes = qint64(1024) * 1024 * 1024;
    };

    static Status unzipContent(const QString& archivePath) { return unzipContent(archivePath, Limits()); }
    static Status unzipContent(const QString& archivePath, const Limits& limits);

    // An entry name that may become a path below the destination.
    static bool isSafeEntryName(const QByteArray& name);
};
