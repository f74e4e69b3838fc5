#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The AI service's messages without the network: the request body as JSON
// and the final answer turned into pictures and a log.
namespace GXAIServiceMessages {

// What an answer may hold; larger answers are refused, pictures beyond these
// are left out with a line in the log. The pixels of one answer's pictures
// together stay within what the wizard shows of it: two pictures of the
// largest size it asks for (2048 x 1024 upscaled four times, 8192 x 4096),
// 64 Mi pixels or 256 MiB decoded; a picture that would pass the budget is
// left out before it is decoded.
struct Limits
{
    qint64 maxBodyBytes = 96 * 1024 * 1024;
    int maxPictures = 16;
    int maxPictureSide = 8192;
    qint64 maxPicturePixels = 8192LL * 8192;
    qint64 maxAnswerPixels = 2 * 8192LL * 4096;
};

// Compact JSON of a request dictionary, keeping the kinds apart: booleans
// as true/false, integers as integers, doubles with their shortest exact
// digits and always with a fraction or an exponent (1.0, not 1), so the
// service reads a double as a double. Refuses (nullopt, with `error`) what
// JSON cannot say: data, pictures, numbers that are not finite.
std::optional<QByteArray> encodeJSON(const QVariant& value, QString* error = nullptr);

// The final answer: {"images": list of QImage, "log": text (absent without a
// log)}. "output" holds data URLs; each becomes a picture when it decodes
// within the limits, else a line "Getting responce error occured." in the
// log. Thread-safe: it runs on a worker.
QVariantMap dictFromResponseData(const QByteArray& data, const Limits& limits = {});

// The text of an error answer: the JSON object's "detail", else the page's
// plain text, else the body as UTF-8; empty when there is none. Main thread
// (the page is read by the text document).
QString errorDetailFromBody(const QByteArray& body);

} // namespace GXAIServiceMessages
