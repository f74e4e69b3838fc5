#include "Platform/Foundation/DeviceReading.h"

#include <algorithm>

namespace DeviceReading {

QByteArray readAtMost(QIODevice& device, qint64 maxBytes)
{
    constexpr qint64 kPiece = 64 * 1024;
    QByteArray data;
    const qint64 wanted = std::max<qint64>(maxBytes, 0) + 1;
    // A file's size is known and is only a hint: it may grow or shrink.
    if (!device.isSequential())
        data.reserve(qsizetype(std::min(wanted, std::max<qint64>(device.size() - device.pos(), 0) + 1)));
    while (data.size() < wanted) {
        const QByteArray piece = device.read(std::min(kPiece, wanted - data.size()));
        if (piece.isEmpty())
            break;
        data += piece;
    }
    return data;
}

} // namespace DeviceReading
