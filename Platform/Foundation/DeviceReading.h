#pragma once

#include <QByteArray>
#include <QIODevice>

// Reading a device up to a limit. Asking a device for its whole limit at
// once (QIODevice::read(limit + 1)) makes a buffer of the limit for every
// read, however small the file: hundreds of megabytes for a property list of
// a few bytes. These read in pieces instead.
namespace DeviceReading {

// What the device holds from its position, at most `maxBytes` + 1 bytes: a
// result longer than `maxBytes` tells that the device holds more than the
// limit. Also for devices that report no size (pipes, special files).
QByteArray readAtMost(QIODevice& device, qint64 maxBytes);

} // namespace DeviceReading
