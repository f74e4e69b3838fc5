/*
 * Builds the list of coders that translate between Qt values and the archived forms of strings,
 * data, collections, dates, colours, geometry and URLs. A coder names its class and Qt type and
 * carries an encode function, a decode function or both, which write and read named fields through
 * the encoder or decoder passed in; nested objects go through it too. Decoding stops at the first
 * field that fails and returns its error, while encoding reports an unusable value through the
 * encoder. The functions keep no state of their own, and all() hands the coders out.
 */
#include "Platform/Foundation/StandardArchiveCoders.h"

#include "Platform/Foundation/GeometryStrings.h"

#include <QColor>
#include <QDateTime>
#include <QSet>
#include <QUrl>

#include <charconv>
#include <cmath>

namespace StandardArchiveCoders {

namespace {

// Functions rather than global strings: coders may be registered, and used,
// while other files' globals are still being constructed.
QString objectsKey() { return QStringLiteral("NS.objects"); }
QString keysKey() { return QStringLiteral("NS.keys"); }

// Carries the error text over into the type the decode functions return; to be called on a result
// already found to have failed.
template <class T>
Result<QVariant> failure(const Result<T>& result)
{
    return Result<QVariant>::failure(result.error());
}

// --- Mutable strings and data: read only. Plain ones are stored inline and
// the archiver writes every QString and QByteArray that way.

ArchiveCoder mutableString()
{
    return {
        .className = QStringLiteral("NSMutableString"),
        .classes = {QStringLiteral("NSMutableString"), QStringLiteral("NSString"), QStringLiteral("NSObject")},
        .type = QMetaType::fromType<QString>(),
        .decode = [](ArchiveDecoder& decoder) -> Result<QVariant> {
            Result<QString> text = decoder.decodeString(QStringLiteral("NS.string"));
            if (!text)
                return failure(text);
            return QVariant(text->isNull() ? QString(QLatin1String("")) : *text);
        },
    };
}

ArchiveCoder mutableData()
{
    return {
        .className = QStringLiteral("NSMutableData"),
        .classes = {QStringLiteral("NSMutableData"), QStringLiteral("NSData"), QStringLiteral("NSObject")},
        .type = QMetaType::fromType<QByteArray>(),
        .decode = [](ArchiveDecoder& decoder) -> Result<QVariant> {
            Result<QByteArray> bytes = decoder.decodeBytes(QStringLiteral("NS.data"));
            if (!bytes)
                return failure(bytes);
            return QVariant(*bytes);
        },
    };
}

// --- Collections.

ArchiveCoder array()
{
    // Both array classes decode to a QVariantList through the same function, and what is written
    // is an NSArray, so an NSMutableArray that is read and written again changes its class.
    return {
        .className = QStringLiteral("NSArray"),
        .type = QMetaType::fromType<QVariantList>(),
        .encode = [](const QVariant& value, ArchiveEncoder& encoder) {
            encoder.encodeObjectList(objectsKey(), value.toList());
        },
        .decode = [](ArchiveDecoder& decoder) -> Result<QVariant> {
            Result<QVariantList> list = decoder.decodeObjectList(objectsKey());
            if (!list)
                return failure(list);
            return QVariant(*list);
        },
        .alsoDecodes = {QStringLiteral("NSMutableArray")},
    };
}

// A dictionary is stored as two lists of equal length in which the key and the value of an entry
// share an index. Decoding has to prove that pairing before it builds the map.
ArchiveCoder dictionary()
{
    return {
        .className = QStringLiteral("NSDictionary"),
        .type = QMetaType::fromType<QVariantMap>(),
        .encode = [](const QVariant& value, ArchiveEncoder& encoder) {
            const QVariantMap map = value.toMap();
            QVariantList keys;
            QVariantList objects;
            keys.reserve(map.size());
            objects.reserve(map.size());
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                keys.append(it.key());
                objects.append(it.value());
            }
            encoder.encodeObjectList(keysKey(), keys);
            encoder.encodeObjectList(objectsKey(), objects);
        },
        .decode = [](ArchiveDecoder& decoder) -> Result<QVariant> {
            // Keys are strings in every dictionary a model archives; they
            // need no entry in the caller's allow-list.
            Result<QVariantList> keys =
                decoder.decodeObjectList(keysKey(), {QStringLiteral("NSString"), QStringLiteral("NSMutableString")});
            if (!keys)
                return failure(keys);
            Result<QVariantList> objects = decoder.decodeObjectList(objectsKey());
            if (!objects)
                return failure(objects);
            // The loop below indexes both lists by the count of keys: with fewer values at(i)
            // would go out of range, and surplus values would be dropped unnoticed.
            if (keys->size() != objects->size())
                return Result<QVariant>::failure(
                    QStringLiteral("%1: %2 keys for %3 values").arg(decoder.className()).arg(keys->size()).arg(objects->size()));
            QVariantMap map;
            for (qsizetype i = 0; i < keys->size(); ++i) {
                const QVariant& key = keys->at(i);
                // Compares the exact type because toString would convert other kinds of value, a
                // number for instance, into a key.
                if (key.metaType() != QMetaType::fromType<QString>())
                    return Result<QVariant>::failure(
                        QStringLiteral("%1: a key is not a string").arg(decoder.className()));
                // insert would replace the earlier value without notice. The key is cut to 64
                // characters to bound the message.
                if (map.contains(key.toString()))
                    return Result<QVariant>::failure(QStringLiteral("%1: duplicate key \"%2\"")
                                                         .arg(decoder.className(), key.toString().left(64)));
                map.insert(key.toString(), objects->at(i));
            }
            return QVariant(map);
        },
        .alsoDecodes = {QStringLiteral("NSMutableDictionary")},
    };
}

// --- Dates: seconds since 2001-01-01 00:00:00 UTC.

ArchiveCoder date()
{
    // The reference date counted from 1970 in milliseconds: 11323 days of 86400000 each. As a
    // constexpr it can be used in the lambdas without a capture.
    constexpr qint64 referenceMSecs = 978307200000LL;
    return {
        .className = QStringLiteral("NSDate"),
        .type = QMetaType::fromType<QDateTime>(),
        .encode = [](const QVariant& value, ArchiveEncoder& encoder) {
            const QDateTime date = value.toDateTime();
            if (!date.isValid())
                return encoder.fail(QStringLiteral("NSDate: invalid date"));
            // The difference is taken in whole milliseconds and divided last: 1.5 seconds after
            // the reference gives 1500, stored as 1.5. A date before 2001 gives a negative number.
            encoder.encodeDouble(QStringLiteral("NS.time"), double(date.toMSecsSinceEpoch() - referenceMSecs) / 1000.0);
        },
        .decode = [](ArchiveDecoder& decoder) -> Result<QVariant> {
            Result<double> seconds = decoder.decodeDouble(QStringLiteral("NS.time"));
            if (!seconds)
                return failure(seconds);
            // About +-9500 years: far inside what QDateTime holds.
            if (!std::isfinite(*seconds) || std::fabs(*seconds) > 3.0e11)
                return Result<QVariant>::failure(QStringLiteral("NSDate: time out of range"));
            // Rounding keeps a millisecond that the double holds slightly too low. The range test
            // has to come first: it keeps NaN away from llround, and 3.0e11 * 1000 = 3.0e14 still
            // fits a qint64.
            return QVariant(QDateTime::fromMSecsSinceEpoch(referenceMSecs + qint64(std::llround(*seconds * 1000.0)),
                                                           Qt::UTC));
        },
    };
}

// --- Colours. "NSColorSpace" names the model: 1 calibrated and 2 device
// RGB ("NSRGB"), 3 calibrated and 4 device white ("NSWhite"), 5 device CMYK
// ("NSCMYK"), 6 a named catalogue colour with its fallback under "NSColor".
// Components are decimal text separated by blanks, alpha last when it is not
// 1, ended by a NUL.

enum ColorSpace { CalibratedRgb = 1, DeviceRgb = 2, CalibratedWhite = 3, DeviceWhite = 4, DeviceCmyk = 5, Named = 6 };

// Reads one component field: text up to the first NUL, or all of it without one, split at blanks
// into finite numbers. A successful result holds between minCount and maxCount values, which lets
// the callers index the required ones without checks of their own.
Result<std::vector<float>> colorComponents(ArchiveDecoder& decoder, const QString& key, int minCount, int maxCount)
{
    using R = Result<std::vector<float>>;
    Result<QByteArray> bytes = decoder.decodeBytes(key);
    if (!bytes)
        return R::failure(bytes.error());
    const QString where = QStringLiteral("NSColor: \"%1\"").arg(key);
    QByteArray text = *bytes;
    if (const qsizetype nul = text.indexOf('\0'); nul >= 0)
        text.truncate(nul);
    std::vector<float> components;
    // simplified() folds runs of white space and strips the ends, so " 0.5  1 " gives two parts.
    // Empty text still splits into one empty part, which is skipped and then fails the minimum
    // count.
    for (const QByteArray& part : text.simplified().split(' ')) {
        if (part.isEmpty())
            continue;
        if (int(components.size()) == maxCount)
            return R::failure(where + QStringLiteral(" has too many components"));
        float value = 0;
        // from_chars ignores the locale, so the decimal sign is a point everywhere. ptr must reach
        // the end of the part, or "0.5x" would pass as 0.5.
        const auto [ptr, ec] = std::from_chars(part.constData(), part.constData() + part.size(), value);
        if (ec != std::errc() || ptr != part.constData() + part.size() || !std::isfinite(value))
            return R::failure(where + QStringLiteral(" holds a bad number"));
        // Values from wider gamuts are brought into range rather than refused.
        components.push_back(std::clamp(value, 0.0f, 1.0f));
    }
    if (int(components.size()) < minCount)
        return R::failure(where + QStringLiteral(" has too few components"));
    return components;
}

// The counterpart of colorComponents: 1, 0.5 and 0 become "1 0.5 0" and a NUL that counts as part
// of the data. to_chars gives the shortest digits that read back as the same float.
QByteArray componentText(std::initializer_list<float> values)
{
    QByteArray text;
    for (float value : values) {
        char buffer[32];
        const auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
        if (!text.isEmpty())
            text += ' ';
        text.append(buffer, ptr - buffer);
    }
    text.append('\0');
    return text;
}

// Writes a colour as device RGB whatever model it had, and brings each model it reads to RGB. A
// CMYK or named colour that is read and written again therefore changes its stored form.
ArchiveCoder color()
{
    return {
        .className = QStringLiteral("NSColor"),
        .type = QMetaType::fromType<QColor>(),
        .encode = [](const QVariant& value, ArchiveEncoder& encoder) {
            const QColor color = value.value<QColor>();
            if (!color.isValid())
                return encoder.fail(QStringLiteral("NSColor: invalid colour"));
            const QColor rgb = color.toRgb();
            encoder.encodeInt(QStringLiteral("NSColorSpace"), DeviceRgb);
            encoder.encodeBytes(QStringLiteral("NSRGB"),
                                rgb.alphaF() < 1.0f ? componentText({rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()})
                                                    : componentText({rgb.redF(), rgb.greenF(), rgb.blueF()}));
        },
        .decode = [](ArchiveDecoder& decoder) -> Result<QVariant> {
            Result<qint64> space = decoder.decodeInt(QStringLiteral("NSColorSpace"));
            if (!space)
                return failure(space);
            // Shared by the cases below: fetches the numbers within their count limits, passes on
            // an error, and calls make on a vector that has at least minCount entries.
            auto fromComponents = [&](const QString& key, int minCount, int maxCount,
                                      auto make) -> Result<QVariant> {
                Result<std::vector<float>> c = colorComponents(decoder, key, minCount, maxCount);
                if (!c)
                    return failure(c);
                return QVariant(make(*c));
            };
            // Alpha sits just after the colour components: for white, "0.5 0.25" has size 2, so
            // index 1 gives 0.25, while "0.5" alone gives 1. The writer relies on this when it
            // leaves out an alpha of 1.
            auto alpha = [](const std::vector<float>& c, size_t index) { return c.size() > index ? c[index] : 1.0f; };
            auto rgb = [&](const std::vector<float>& c) { return QColor::fromRgbF(c[0], c[1], c[2], alpha(c, 3)); };
            switch (*space) {
            case CalibratedRgb:
            case DeviceRgb:
                return fromComponents(QStringLiteral("NSRGB"), 3, 4, rgb);
            case CalibratedWhite:
            case DeviceWhite:
                return fromComponents(QStringLiteral("NSWhite"), 1, 2, [&](const std::vector<float>& c) {
                    return QColor::fromRgbF(c[0], c[0], c[0], alpha(c, 1));
                });
            case DeviceCmyk:
                return fromComponents(QStringLiteral("NSCMYK"), 4, 5, [&](const std::vector<float>& c) {
                    return QColor::fromCmykF(c[0], c[1], c[2], c[3], alpha(c, 4)).toRgb();
                });
            case Named: {
                // The catalogue is the platform's; its fallback colour is
                // what the colour looked like when it was written.
                Result<QColor> fallback =
                    decoder.decodeObjectOfType<QColor>(QStringLiteral("NSColor"), {QStringLiteral("NSColor")});
                if (!fallback)
                    return failure(fallback);
                if (!fallback->isValid())
                    return Result<QVariant>::failure(QStringLiteral("NSColor: named colour without a fallback"));
                return QVariant(*fallback);
            }
            default:
                // Colours in other spaces carry their RGB form beside.
                if (decoder.containsValueForKey(QStringLiteral("NSRGB")))
                    return fromComponents(QStringLiteral("NSRGB"), 3, 4, rgb);
                return Result<QVariant>::failure(QStringLiteral("NSColor: unsupported colour space %1").arg(*space));
            }
        },
    };
}

// --- Geometry values. "NS.special" says which structure the value holds;
// the structure is stored in its text form.

enum Special { Point = 1, Size = 2, Rect = 3 };

// Makes a coder that writes and does not read; valueReader supplies the decoding for the whole
// class. The three arguments have to agree with T: the kind number, the field for that kind and
// the formatter. key is captured as a bare pointer, so it must point to text that outlives the
// coder, such as a literal.
template <class T>
ArchiveCoder geometryValue(Special special, const char* key, QString (*format)(const T&))
{
    return {
        .className = QStringLiteral("NSValue"),
        .type = QMetaType::fromType<T>(),
        .encode = [special, key, format](const QVariant& value, ArchiveEncoder& encoder) {
            encoder.encodeInt(QStringLiteral("NS.special"), special);
            encoder.encodeString(QLatin1String(key), format(value.value<T>()));
        },
    };
}

// The coder for points, extended to read all three kinds. They share one class name, so the choice
// falls to "NS.special", and the decoded value can be a QSizeF or QRectF although type says
// QPointF.
ArchiveCoder valueReader()
{
    ArchiveCoder coder = geometryValue<QPointF>(Point, "NS.pointval", &GeometryStrings::stringFromPoint);
    coder.decode = [](ArchiveDecoder& decoder) -> Result<QVariant> {
        Result<qint64> special = decoder.decodeInt(QStringLiteral("NS.special"));
        if (!special)
            return failure(special);
        auto text = [&](const char* key) { return decoder.decodeString(QLatin1String(key)); };
        switch (*special) {
        case Point: {
            Result<QString> t = text("NS.pointval");
            return t ? Result<QVariant>(QVariant(GeometryStrings::pointFromString(*t))) : failure(t);
        }
        case Size: {
            Result<QString> t = text("NS.sizeval");
            return t ? Result<QVariant>(QVariant(GeometryStrings::sizeFromString(*t))) : failure(t);
        }
        case Rect: {
            Result<QString> t = text("NS.rectval");
            return t ? Result<QVariant>(QVariant(GeometryStrings::rectFromString(*t))) : failure(t);
        }
        default:
            return Result<QVariant>::failure(QStringLiteral("NSValue: unsupported kind %1").arg(*special));
        }
    };
    return coder;
}

// --- URLs: a relative part, resolved against an optional base URL.

ArchiveCoder url()
{
    // Writes the full URL into the relative part beside a base that holds no value; reading also
    // accepts a split URL and joins it.
    return {
        .className = QStringLiteral("NSURL"),
        .type = QMetaType::fromType<QUrl>(),
        .encode = [](const QVariant& value, ArchiveEncoder& encoder) {
            const QUrl url = value.toUrl();
            if (!url.isValid())
                return encoder.fail(QStringLiteral("NSURL: invalid URL"));
            encoder.encodeObject(QStringLiteral("NS.base"), QVariant());
            encoder.encodeString(QStringLiteral("NS.relative"), url.toString(QUrl::FullyEncoded));
        },
        .decode = [](ArchiveDecoder& decoder) -> Result<QVariant> {
            // The base is itself an NSURL, so it can have a base of its own, already resolved by
            // the time it is used here.
            Result<QUrl> base = decoder.decodeObjectOfType<QUrl>(QStringLiteral("NS.base"), {QStringLiteral("NSURL")});
            if (!base)
                return failure(base);
            Result<QString> relative = decoder.decodeString(QStringLiteral("NS.relative"));
            if (!relative)
                return failure(relative);
            // StrictMode refuses malformed text where the default mode would try to correct it.
            QUrl url(*relative, QUrl::StrictMode);
            if (!url.isValid())
                return Result<QVariant>::failure(QStringLiteral("NSURL: invalid URL"));
            // An empty base leaves the URL as it is. Otherwise the usual rules for relative
            // references apply: base path /a/b with c gives /a/c, and a relative part with its own
            // scheme replaces the base.
            return QVariant(base->isEmpty() ? url : base->resolved(url));
        },
    };
}

} // namespace

// Builds a new list at each call with no shared state behind it. Three entries carry the class
// NSValue: each writes its own Qt type, and valueReader is the one that also reads, so without it
// no archived geometry could be decoded.
std::vector<ArchiveCoder> all()
{
    std::vector<ArchiveCoder> coders;
    coders.push_back(mutableString());
    coders.push_back(mutableData());
    coders.push_back(array());
    coders.push_back(dictionary());
    coders.push_back(date());
    coders.push_back(color());
    coders.push_back(geometryValue<QSizeF>(Size, "NS.sizeval", &GeometryStrings::stringFromSize));
    coders.push_back(geometryValue<QRectF>(Rect, "NS.rectval", &GeometryStrings::stringFromRect));
    coders.push_back(valueReader());
    coders.push_back(url());
    return coders;
}

} // namespace StandardArchiveCoders
