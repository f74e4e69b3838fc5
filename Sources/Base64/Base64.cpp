/*
 * Turns bytes into Base64 text and back, each in one pass over the input through a constant lookup
 * table. Both directions size their output before the loop and then write through a raw pointer
 * with no bounds check, so a change to a loop needs a matching change to its size formula. The
 * decoder reserves an upper bound and trims it at the end. The encoder computes the exact length,
 * line breaks included, and trims nothing.
 */
#include "Sources/Base64/Base64.h"

#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr char base64EncodeLookup[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char base64PadCharacter = '=';

// The 6-bit value of each alphabet character; xx marks a byte to skip.
constexpr unsigned char xx = 65;
// Indexed by the byte itself: 'A' is 65 and gives 0, '=' is 61 and gives xx. The marker can be
// told from a value because values end at 63.
constexpr unsigned char base64DecodeLookup[256] = {
    xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, //
    xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, //
    xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, 62, xx, xx, xx, 63, //
    52, 53, 54, 55, 56, 57, 58, 59, 60, 61, xx, xx, xx, xx, xx, xx, //
    xx, 0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, //
    15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, xx, xx, xx, xx, xx, //
    xx, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, //
    41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, xx, xx, xx, xx, xx, //
    xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, //
    xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, //
    xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, //
    xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, //
    xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, //
    xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, //
    xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, //
    xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, xx, //
};

constexpr qsizetype binaryUnitSize = 3;
constexpr qsizetype base64UnitSize = 4;
// 64 characters per line.
constexpr qsizetype inputBytesPerLine = 48;
constexpr char lineBreak[] = "\r\n";
// Leaves out the array's closing zero byte, which sizeof would count.
constexpr qsizetype lineBreakSize = 2;

} // namespace

QByteArray NewBase64Decode(const char* input, qsizetype length)
{
    if (!input)
        return {};
    if (length < 0)
        length = qsizetype(std::strlen(input));

    // Never more than three bytes per four characters of input.
    QByteArray output;
    // The extra unit holds a partial group: 7 characters reserve 6 bytes and produce at most 5.
    output.resize((length / base64UnitSize + 1) * binaryUnitSize);
    char* out = output.data();
    qsizetype produced = 0;

    unsigned char accumulated[base64UnitSize];
    qsizetype count = 0;
    for (qsizetype i = 0; i < length; ++i) {
        // Without the cast, a byte above 0x7F would be a negative index where char is signed.
        const unsigned char value = base64DecodeLookup[static_cast<unsigned char>(input[i])];
        if (value == xx)
            continue;
        accumulated[count++] = value;
        if (count == base64UnitSize) {
            // "TWFu" has the values 19, 22, 5, 46 and gives 77, 97, 110, which is "Man"; the cast
            // to char drops the bits above the low eight.
            out[produced++] = char((accumulated[0] << 2) | (accumulated[1] >> 4));
            out[produced++] = char((accumulated[1] << 4) | (accumulated[2] >> 2));
            out[produced++] = char((accumulated[2] << 6) | accumulated[3]);
            count = 0;
        }
    }
    // A partial group: three characters hold two bytes, two hold one, one
    // holds less than a byte.
    if (count >= 2)
        out[produced++] = char((accumulated[0] << 2) | (accumulated[1] >> 4));
    if (count >= 3)
        out[produced++] = char((accumulated[1] << 4) | (accumulated[2] >> 2));

    output.truncate(produced);
    return output;
}

std::optional<QByteArray> NewBase64Encode(const void* bytes, qsizetype length, bool separateLines)
{
    // An empty result here still holds a value, so callers can tell it from the failure that
    // returns nullopt.
    if (length <= 0 || !bytes)
        return QByteArray();

    // Sized up front, refusing a length whose text would not fit.
    constexpr qsizetype limit = std::numeric_limits<qsizetype>::max() / 2;
    if (length > limit / base64UnitSize)
        return std::nullopt;
    // Rounds up to whole units: 50 bytes make 17 units, 68 characters, and one break brings that
    // to 70. 48 bytes make 64 characters and no break.
    const qsizetype units = (length + binaryUnitSize - 1) / binaryUnitSize;
    qsizetype outputLength = units * base64UnitSize;
    if (separateLines)
        outputLength += (length - 1) / inputBytesPerLine * lineBreakSize;

    QByteArray output;
    try {
        output.resize(outputLength);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }

    const auto* in = static_cast<const unsigned char*>(bytes);
    char* out = output.data();
    qsizetype written = 0;
    qsizetype i = 0;
    // Breaks are found only because 48 is a multiple of 3, so i lands on each line's end.
    while (i + binaryUnitSize <= length) {
        out[written++] = base64EncodeLookup[in[i] >> 2];
        out[written++] = base64EncodeLookup[((in[i] & 0x03) << 4) | (in[i + 1] >> 4)];
        out[written++] = base64EncodeLookup[((in[i + 1] & 0x0F) << 2) | (in[i + 2] >> 6)];
        out[written++] = base64EncodeLookup[in[i + 2] & 0x3F];
        i += binaryUnitSize;
        // A break after each full line, never after the last one.
        if (separateLines && i % inputBytesPerLine == 0 && i < length) {
            std::memcpy(out + written, lineBreak, lineBreakSize);
            written += lineBreakSize;
        }
    }
    const qsizetype rest = length - i;
    // "Ma" becomes "TWE=", and "M" alone becomes "TQ==".
    if (rest == 2) {
        out[written++] = base64EncodeLookup[in[i] >> 2];
        out[written++] = base64EncodeLookup[((in[i] & 0x03) << 4) | (in[i + 1] >> 4)];
        out[written++] = base64EncodeLookup[(in[i + 1] & 0x0F) << 2];
        out[written++] = base64PadCharacter;
    } else if (rest == 1) {
        out[written++] = base64EncodeLookup[in[i] >> 2];
        out[written++] = base64EncodeLookup[(in[i] & 0x03) << 4];
        out[written++] = base64PadCharacter;
        out[written++] = base64PadCharacter;
    }
    Q_ASSERT(written == outputLength);
    return output;
}
