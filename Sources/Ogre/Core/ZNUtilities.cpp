/*
 * Logging, number parsing and formatting for the engine. Messages and failed assertions are built
 * with QString's printf-style functions and go out as warnings of one category. Numbers are read
 * with std::from_chars, whose results are turned into strtod's, and formatInto builds the whole
 * text before it cuts it to the caller's buffer.
 */
#include "Sources/Ogre/Core/ZNUtilities.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstring>

Q_LOGGING_CATEGORY(lcOgre, "glyphex.ogre")

void ZNLogMessage(ZNLogType type, const char* format, ...)
{
    if (type != ZNLogTypeDefault || !format)
        return;
    va_list arguments;
    va_start(arguments, format);
    const QString message = QString::vasprintf(format, arguments);
    va_end(arguments);
    qCWarning(lcOgre).noquote() << message;
}

bool ZN_soft_assert(const char* expression, const char* file, unsigned line)
{
    qCWarning(lcOgre).noquote() << QString::asprintf("%s:%u: failed soft assertion `%s'", file ? file : "", line,
                                                     expression ? expression : "");
    return false;
}

QString ZN_unicode(const char* text)
{
    return QString::fromUtf8(text ? text : "");
}

double ZN_strtod(const char* text, char** end)
{
    // Set up front, so that the returns without a number leave *end at the text itself, before any
    // white space or plus sign skipped below.
    if (end)
        *end = const_cast<char*>(text);
    if (!text)
        return 0.0;
    const char* start = text;
    while (*start && std::isspace(static_cast<unsigned char>(*start)))
        ++start;
    const char* digits = start;
    // from_chars takes no plus sign; a minus it reads itself.
    if (*digits == '+')
        ++digits;
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(digits, digits + std::strlen(digits), value);
    if (result.ec == std::errc::invalid_argument)
        return 0.0;
    // Out of range: from_chars leaves the value alone; strtod's answer is
    // infinity or zero with the sign of the text.
    if (result.ec == std::errc::result_out_of_range) {
        const bool negative = *digits == '-';
        // The exponent's sign picks the answer: "1e-400" has a minus after the e and gives 0.0,
        // while "-1e400" has none and gives -HUGE_VAL.
        const char* exponent = std::find_if(digits, result.ptr, [](char c) { return c == 'e' || c == 'E'; });
        const bool tiny = exponent != result.ptr && exponent[1] == '-';
        value = tiny ? (negative ? -0.0 : 0.0) : (negative ? -HUGE_VAL : HUGE_VAL);
    }
    if (end)
        *end = const_cast<char*>(result.ptr);
    return value;
}

namespace ZNDetail {

int formatInto(char* buffer, std::size_t size, const char* format, ...)
{
    QByteArray cFormat(format ? format : "");
    cFormat.replace("%U", "%s");
    va_list arguments;
    va_start(arguments, format);
    const QByteArray text = QString::vasprintf(cFormat.constData(), arguments).toUtf8();
    va_end(arguments);
    // With a null buffer or a size of 0 nothing is written and the call only measures the text.
    if (buffer && size > 0) {
        // One byte is kept for the terminating zero: for "abcdef" and a size of 4, three bytes are
        // copied, the zero goes to index 3, and the call returns 6.
        const std::size_t count = std::min(size - 1, std::size_t(text.size()));
        std::memcpy(buffer, text.constData(), count);
        buffer[count] = '\0';
    }
    return int(text.size());
}

} // namespace ZNDetail
