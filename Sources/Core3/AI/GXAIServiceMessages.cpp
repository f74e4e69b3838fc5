/*
 * Turns request dictionaries into JSON bytes and the service's answers into pictures and text,
 * with no state between calls. Encoding walks the nested variant recursively and appends to one
 * byte array, so a failure deep inside passes up as false and the partial text is dropped.
 * Decoding sorts the answer by its keys, then takes the pictures one after another out of a shared
 * pixel budget. Unusable pictures become log lines, so one bad element does not cost the others.
 */
#include "Sources/Core3/AI/GXAIServiceMessages.h"

#include "Sources/Core3/AI/AILogging.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QTextDocumentFragment>

#include <cmath>

namespace GXAIServiceMessages {

namespace {

// Writes one quoted JSON string, converting each UTF-16 unit by itself. Half of a surrogate pair
// has no UTF-8 form of its own, so text with surrogates has to come through aiMessagesAppendText.
void aiMessagesAppendString(QByteArray& out, const QString& text)
{
    out += '"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        switch (u) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20)
                out += QByteArray("\\u") + QByteArray::number(int(u), 16).rightJustified(4, '0');
            else
                out += QString(c).toUtf8();
        }
    }
    out += '"';
}

// Surrogate pairs are written as their UTF-8 sequence, not one half each.
void aiMessagesAppendText(QByteArray& out, const QString& text)
{
    // Text without surrogates, the common case, goes through in one call; the run-by-run work
    // below is for text that holds at least one.
    bool plain = true;
    for (const QChar c : text)
        if (c.isSurrogate()) {
            plain = false;
            break;
        }
    if (plain) {
        aiMessagesAppendString(out, text);
        return;
    }
    out += '"';
    QString run;
    // The run is encoded into a piece of its own and the piece's quotes are cut off, as the outer
    // string has already opened one. An empty run encodes as two quotes, so size - 2 is 0 and
    // nothing is added.
    auto flush = [&] {
        QByteArray piece;
        aiMessagesAppendString(piece, run);
        out += piece.mid(1, piece.size() - 2);
        run.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        // U+1F600 is the pair D83D DE00: the run before it is flushed first to keep the order, the
        // two units are written together as four bytes, and the extra ++i steps over the second
        // half. An unpaired half stays in the run.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            flush();
            out += text.mid(i, 2).toUtf8();
            ++i;
        } else
            run += text.at(i);
    }
    flush();
    out += '"';
}

// Appends the JSON of one value to out and calls itself for list elements and map values. On
// false, out holds an unfinished text and must be dropped; error is written without a check, so it
// may not be null.
bool aiMessagesEncode(QByteArray& out, const QVariant& value, QString* error, int depth)
{
    // The outermost value has depth 0, so values down to depth 64 are written and one at depth 65
    // is refused. This bounds the recursion and with it the stack.
    if (depth > 64) {
        *error = QStringLiteral("The request is nested too deeply.");
        return false;
    }
    // The choice goes by the stored type, not by what the variant could convert to. That keeps
    // true apart from 1 and 1 apart from 1.0; an invalid variant ends in the default branch.
    switch (value.typeId()) {
    case QMetaType::Bool:
        out += value.toBool() ? "true" : "false";
        return true;
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        out += QByteArray::number(value.toLongLong());
        return true;
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        out += QByteArray::number(value.toULongLong());
        return true;
    case QMetaType::Float:
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (!std::isfinite(number)) {
            *error = QStringLiteral("A number of the request is not finite.");
            return false;
        }
        // The shortest digits that read back as the same double: 0.7 gives 0.7, while 1.0 gives a
        // bare 1 and gets its .0 below. A form with an exponent, such as 1e+30, already reads as a
        // double.
        QByteArray digits = QByteArray::number(number, 'g', QLocale::FloatingPointShortest);
        if (!digits.contains('.') && !digits.contains('e') && !digits.contains("inf") && !digits.contains("nan"))
            digits += ".0";
        out += digits;
        return true;
    }
    case QMetaType::QString:
        aiMessagesAppendText(out, value.toString());
        return true;
    case QMetaType::Nullptr:
        out += "null";
        return true;
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        out += '[';
        bool first = true;
        for (const QVariant& element : value.toList()) {
            if (!first)
                out += ',';
            first = false;
            if (!aiMessagesEncode(out, element, error, depth + 1))
                return false;
        }
        out += ']';
        return true;
    }
    case QMetaType::QVariantMap: {
        out += '{';
        bool first = true;
        // A local copy, because toMap returns by value and both iterators must belong to the same
        // map. QVariantMap is sorted, so the keys come out in key order whatever order they were
        // inserted in.
        const QVariantMap map = value.toMap();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            if (!first)
                out += ',';
            first = false;
            aiMessagesAppendText(out, it.key());
            out += ':';
            if (!aiMessagesEncode(out, it.value(), error, depth + 1))
                return false;
        }
        out += '}';
        return true;
    }
    default:
        *error = QStringLiteral("The value of kind %1 cannot be written as JSON.")
                     .arg(QString::fromLatin1(value.metaType().name() ? value.metaType().name() : "unknown"));
        return false;
    }
}

// One data URL to a picture, within the limits and the pixels the answer has
// left (`budget`, taken from when the picture is read); a null image
// otherwise, with `overBudget` set when only the budget kept it out.
QImage aiMessagesPicture(const QString& element, const Limits& limits, qint64& budget, QSize* overBudget)
{
    // Everything after the first comma is the payload; the media type before it is not looked at,
    // as the reader finds the format from the bytes.
    const qsizetype comma = element.indexOf(QLatin1Char(','));
    if (comma < 0)
        return {};
    // Base64 ignoring characters outside the alphabet.
    QByteArray text;
    text.reserve(element.size() - comma);
    for (qsizetype i = comma + 1; i < element.size(); ++i) {
        const char16_t c = element.at(i).unicode();
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/'
            || c == '=')
            text += char(c);
    }
    // Strict decoding goes first; if it reports an error, the lenient decoder takes what it can,
    // and the image reader decides whether that is a picture.
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    QByteArray bytes = decoded ? *decoded : QByteArray::fromBase64(text);
    if (bytes.isEmpty())
        return {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size comes from the picture's header, before its pixels are decoded, so the limits apply
    // before the large allocation. A format that cannot tell its size gives an invalid one and is
    // refused.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > limits.maxPictureSide || size.height() > limits.maxPictureSide
        || qint64(size.width()) * size.height() > limits.maxPicturePixels)
        return {};
    // With the default limits, a first picture of 8192 x 4096 leaves 33,554,432 pixels: a second
    // of that size still fits and uses up the rest.
    if (qint64(size.width()) * size.height() > budget) {
        if (overBudget)
            *overBudget = size;
        return {};
    }
    QImage image;
    // The limits were checked against the announced size, so a decoded picture of another size is
    // refused.
    if (!reader.read(&image) || image.size() != size)
        return {};
    // Charged only after a successful read; a picture that fails to decode takes nothing from
    // those after it.
    budget -= qint64(size.width()) * size.height();
    return image;
}

} // namespace

std::optional<QByteArray> encodeJSON(const QVariant& value, QString* error)
{
    QString message;
    QByteArray out;
    if (!aiMessagesEncode(out, value, &message, 0)) {
        if (error)
            *error = message;
        return std::nullopt;
    }
    return out;
}

QVariantMap dictFromResponseData(const QByteArray& data, const Limits& limits)
{
    QVariantList images;
    QString log;
    bool hasLog = false;
    QJsonParseError parseError{};
    // A body over the limit or one that does not parse leaves an empty document. None of the
    // branches below then applies, and the result has an empty image list and no log.
    const QJsonDocument document =
        data.size() <= limits.maxBodyBytes ? QJsonDocument::fromJson(data, &parseError) : QJsonDocument();
    const QJsonObject answer = document.object();
    const QJsonValue output = answer.value(QStringLiteral("output"));
    // An output array wins over an error key in the same answer. An output of another kind is
    // passed over, and error and then log are tried.
    if (output.isArray()) {
        hasLog = true;
        const QJsonValue serviceLog = answer.value(QStringLiteral("log"));
        // A JSON document holds only an array or an object at its top, so a log that is not a
        // string is wrapped in an array first: 5 becomes [5].
        log = answer.contains(QStringLiteral("log")) ? (serviceLog.isString() ? serviceLog.toString()
                                                                              : QString::fromUtf8(QJsonDocument(
                                                                                    QJsonArray{serviceLog})
                                                                                    .toJson(QJsonDocument::Compact)))
                                                     : QStringLiteral("No log from server");
        const QJsonArray elements = output.toArray();
        int read = 0;
        qint64 budget = limits.maxAnswerPixels;
        for (const QJsonValue& element : elements) {
            // Elements that fail count too. With the default limit of 16, a list of 17 has its
            // first 16 tried and then ends with this line.
            if (read >= limits.maxPictures) {
                log += QStringLiteral("\nOnly the first %1 pictures were read.").arg(limits.maxPictures);
                break;
            }
            ++read;
            QSize overBudget;
            const QImage image =
                element.isString() ? aiMessagesPicture(element.toString(), limits, budget, &overBudget) : QImage();
            if (image.isNull() && overBudget.isValid()) {
                log += QStringLiteral("\nA picture of %1 x %2 was left out: one answer's pictures may hold %3 pixels.")
                           .arg(overBudget.width())
                           .arg(overBudget.height())
                           .arg(limits.maxAnswerPixels);
                continue;
            }
            if (image.isNull()) {
                log += QStringLiteral("\nGetting responce error occured.");
                continue;
            }
            images.append(image);
            log += QString::asprintf("\nImage received with width=%f, height=%f", double(image.width()),
                                     double(image.height()));
        }
    } else if (answer.contains(QStringLiteral("error"))) {
        const QJsonValue value = answer.value(QStringLiteral("error"));
        const QString text = value.isString() ? value.toString() : QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
        // Only the application's log is cut to 2000 characters; the caller gets the whole text.
        qCInfo(lcAI).noquote() << "Received error:" << text.left(2000);
        log = QStringLiteral("Received error: ") + text;
        hasLog = true;
    } else if (answer.contains(QStringLiteral("log"))) {
        const QJsonValue value = answer.value(QStringLiteral("log"));
        log = value.isString() ? value.toString() : QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact));
        qCInfo(lcAI).noquote() << "Received log:" << log.left(2000);
        hasLog = true;
    }
    QVariantMap result{{QStringLiteral("images"), images}};
    if (hasLog)
        result.insert(QStringLiteral("log"), log);
    return result;
}

QString errorDetailFromBody(const QByteArray& body)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    // An object without a detail gives an empty text, not its raw JSON. Valid JSON that is no
    // object, such as a bare array, goes on to the plain-text road below.
    if (parseError.error == QJsonParseError::NoError && document.isObject()) {
        const QJsonValue detail = document.object().value(QStringLiteral("detail"));
        if (detail.isString())
            return detail.toString();
        if (detail.isUndefined() || detail.isNull())
            return QString(QLatin1String(""));
        return QString::fromUtf8(QJsonDocument(QJsonArray{detail}).toJson(QJsonDocument::Compact));
    }
    if (body.isEmpty())
        return QString(QLatin1String(""));
    const QString text = QString::fromUtf8(body);
    // A page made of markup alone has no plain text; its source is then returned, so the caller
    // still has something to show.
    if (text.contains(QLatin1Char('<'))) {
        const QString plain = QTextDocumentFragment::fromHtml(text).toPlainText().trimmed();
        if (!plain.isEmpty())
            return plain;
    }
    return text;
}

} // namespace GXAIServiceMessages
