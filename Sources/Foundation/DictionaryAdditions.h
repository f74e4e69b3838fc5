#pragma once

#include "Platform/Foundation/Result.h"

#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

// The application's additions to dictionaries.
namespace DictionaryAdditions {

// Reads an XML property list whose top level is one dictionary, tolerantly:
// a value that cannot be read costs that value, not the whole file. Entries
// are kept when they hold arrays, dictionaries, strings, booleans, integers
// (the text's leading integer), reals, or dates written as
// "yyyy-MM-dd HH:mm:ss ±hhmm"; other values ("data", dates in other forms)
// are left out and logged. A file that is not XML, or whose top level is not
// exactly one dictionary, is an error.
Result<QVariantMap> safeDictionaryWithContentsOfURL(const QUrl& url);
Result<QVariantMap> safeDictionaryWithContentsOfFile(const QString& path);

// Sets each key of `other` in `receiver` (existing keys are overwritten)
// when `other` holds a dictionary (QVariantMap or QVariantHash); any other
// value, a null one included, is ignored.
void addEntriesFromDictionary(QVariantMap& receiver, const QVariant& other);

// The per-key difference of two nested dictionaries, as animation recording
// needs it: for every key K of `receiver` whose value A differs from the
// value B that `other` holds for it (keys absent from `other` are skipped),
// `result[prefixKey + "." + K]` = [A, B]. Where both A and B are
// dictionaries the comparison descends with the longer prefix, so every
// changed leaf is reported under its dotted key path.
void delta(const QVariantMap& receiver, const QVariantMap& other, QVariantMap& result,
           const QString& prefixKey);

} // namespace DictionaryAdditions
