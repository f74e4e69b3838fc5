/*
 * Teaches the keyed archiver to store and rebuild a GXPosition as three doubles. Registration
 * takes effect once, whether the static initialiser at the end of the file or an explicit call
 * comes first; the coder's two lambdas then do the work and must agree on the keys.
 */
#include "Sources/Foundation/GXPosition.h"

#include "Platform/Foundation/ArchiveCoder.h"
#include "Platform/Foundation/KeyedArchiver.h"

#include <mutex>

void GXPosition::registerArchiveCoder()
{
    // Being local to the function, the flag is ready even when another file's static initialiser
    // calls in first.
    static std::once_flag once;
    std::call_once(once, [] {
        ArchiveCoder coder;
        coder.className = QStringLiteral("GXPosition");
        coder.type = QMetaType::fromType<GXPosition>();
        coder.encode = [](const QVariant& value, ArchiveEncoder& encoder) {
            const GXPosition position = value.value<GXPosition>();
            encoder.encodeDouble(QStringLiteral("x"), position.x());
            encoder.encodeDouble(QStringLiteral("y"), position.y());
            encoder.encodeDouble(QStringLiteral("z"), position.z());
        };
        coder.decode = [](ArchiveDecoder& decoder) -> Result<QVariant> {
            // A missing key reads as 0.
            Result<double> x = decoder.decodeDouble(QStringLiteral("x"));
            Result<double> y = decoder.decodeDouble(QStringLiteral("y"));
            Result<double> z = decoder.decodeDouble(QStringLiteral("z"));
            // The first failed read, in x, y, z order, fails the whole decode, so the dereferences
            // below see only values.
            for (const Result<double>* component : {&x, &y, &z}) {
                if (!*component)
                    return Result<QVariant>::failure(component->error());
            }
            const GXPosition position(*x, *y, *z);
            return QVariant::fromValue(position);
        };
        KeyedArchiver::registerCoder(std::move(coder));
    });
}

namespace {
// Archives inside documents may be read before any GXPosition is made.
const bool positionRegisteredAtLoad = (GXPosition::registerArchiveCoder(), true);
} // namespace
