#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QSettings>

// The text of the settings file: the INI form that Qt's settings write
// ("[General]" sections, keys with '%' escapes, values with C escapes and
// quotes, comma-separated lists, "@ByteArray(…)" for data), read and
// written here so that nothing in the file reaches Qt's variant
// deserialisation, where a declared size would be allocated before it is
// checked. Files written by earlier builds read as they did.
//
// What a value may hold is what the settings store writes: a string, data
// ("@ByteArray(…)"), a list of these, or nothing ("@Invalid()"). A file
// that holds anything else, or that the settings store cannot have written
// at all, is refused as a whole:
//   - larger than kMaxFileBytes, or a list of more than kMaxListElements
//     (what one value may allocate stays a small multiple of the file);
//   - not UTF-8, or holding control characters other than tab and line ends
//     (binary junk; every such character is escaped when written);
//   - a value of another kind ("@Variant(…)", "@DateTime(…)", "@Rect(…)",
//     "@Size(…)", "@Point(…)"), or one cut short ("@ByteArray(…" without
//     its ")", a quote left open), or data with a character above 0xFF;
//   - a section header without its "]".
// Lines without '=' and comment lines (';' or '#') are passed over, as Qt's
// reader does.
namespace SettingsFile {

constexpr qint64 kMaxFileBytes = 4 * 1024 * 1024;
constexpr qsizetype kMaxListElements = 4096;

// The keys as Qt's settings name them ("section/key"; keys of the
// "[General]" section without prefix) with their values.
Result<QSettings::SettingsMap> read(const QByteArray& text);

// The text of the map; fails on a value that is not a string, data, a list
// of these or invalid.
Result<QByteArray> write(const QSettings::SettingsMap& map);

// The settings format with the reader and writer above (registered once).
QSettings::Format format();

} // namespace SettingsFile
