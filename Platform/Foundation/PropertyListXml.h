#pragma once

#include "Platform/Foundation/PropertyList.h"

#include <QStringView>

#include <optional>

// The two readers of the XML form behind PropertyList::readXml.
//
// The scan reads the plain form that property-list writers produce (UTF-8,
// elements and text, the predefined entities and character references,
// comments, a document type without declarations) straight from the bytes,
// several times faster than the stream reader. On anything else — another
// encoding, CDATA, processing instructions, a fault of any kind, a limit
// reached — it gives nothing, and the stream reader, which knows the whole
// of XML, reads the document and gives its value or its error. So the scan
// never words an error and never takes a document the stream reader
// refuses; where both read a document, they give equal values.
namespace PropertyListXml {

std::optional<QVariant> scan(const QByteArray& data, const PropertyListLimits& limits);
Result<QVariant> readWithStreamReader(const QByteArray& data, const PropertyListLimits& limits);

// The values of elements' text (trimmed where the element is a number or a
// date); false with the problem, for a person, on text that is no value.
bool integerFromText(QStringView text, QVariant& out, QString& problem);
bool realFromText(QStringView text, QVariant& out, QString& problem);
bool dateFromText(const QString& text, QVariant& out, QString& problem);
bool dataFromText(const QString& text, QVariant& out, QString& problem);

// A dictionary's value: a keyed archive written as XML keeps its references
// as {"CF$UID": n}, read back as references; any other dictionary as it is.
QVariant dictionaryValue(QVariantMap map);

} // namespace PropertyListXml
