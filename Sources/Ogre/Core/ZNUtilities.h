#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>

#include <cstddef>
#include <tuple>
#include <type_traits>

// Small process-wide helpers of the 3D engine: a log call, a soft assertion
// and formatting and number parsing that follow the C locale, so that what
// the engine writes and reads does not change with the user's language.
// Everything logs to the "glyphex.ogre" category.

// The engine's category, "glyphex.ogre".
Q_DECLARE_LOGGING_CATEGORY(lcOgre)

enum ZNLogType : int {
    // The only kind that is written.
    ZNLogTypeDefault = 0,
    // Chatter that is dropped.
    ZNLogTypeVerbose = 1,
};

// printf-style; writes nothing for any type but ZNLogTypeDefault.
void ZNLogMessage(ZNLogType type, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Logs "<file>:<line>: failed soft assertion `<expression>'" and returns
// false, so callers may write `if (!cond && !ZN_soft_assert(...)) return;`.
bool ZN_soft_assert(const char* expression, const char* file, unsigned line);

QString ZN_unicode(const char* text);

// Reads one number at the start of `text` (leading white space skipped),
// with a point as decimal separator whatever the locale. Without a number it
// returns 0.0 and sets *end to the start of the text; otherwise *end points
// past the number. `end` may be null.
double ZN_strtod(const char* text, char** end);

namespace ZNDetail {
int formatInto(char* buffer, std::size_t size, const char* format, ...);

template<typename T>
auto keep(const T& value)
{
    if constexpr (std::is_convertible_v<const T&, QString> && !std::is_pointer_v<std::decay_t<T>>
                  && !std::is_array_v<T>)
        return QString(value).toUtf8();
    else
        return std::decay_t<const T&>(value);
}

template<typename T>
auto pass(const T& value)
{
    if constexpr (std::is_same_v<T, QByteArray>)
        return value.constData();
    else
        return value;
}
} // namespace ZNDetail

// Formats into `buffer` as snprintf does, in the C locale: at most size - 1
// bytes and a terminating zero when size > 0. Returns the byte length of the
// whole UTF-8 text, which exceeds size - 1 when it was cut. "%U" takes a
// QString.
template<typename... Args>
int ZN_snprintf(char* buffer, std::size_t size, const char* format, const Args&... args)
{
    // QStrings cannot travel through a C argument list: each one is turned
    // into UTF-8 kept alive for the call, and "%U" becomes "%s".
    std::tuple<decltype(ZNDetail::keep(args))...> kept(ZNDetail::keep(args)...);
    return std::apply(
        [&](const auto&... value) { return ZNDetail::formatInto(buffer, size, format, ZNDetail::pass(value)...); },
        kept);
}
