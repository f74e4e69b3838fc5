#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

// The platform's text forms of geometry, as stored in documents, settings,
// pasteboard dictionaries and keyed archives:
//   point "{x, y}"    size "{w, h}"    rect "{{x, y}, {w, h}}"
//
// Numbers are written in the shortest form that reads back to the same
// double, and read without regard to the user's locale, so a comma-decimal
// desktop reads and writes the same files.
//
// Reading is as forgiving as the platform's: it takes the first numbers it
// finds in the text, in order, and a number that is missing reads as 0
// ("1200:628" is the size 1200 x 628; "" is the zero point). A number out of
// the range of a double also reads as 0.
namespace GeometryStrings {

QString stringFromPoint(const QPointF& point);
QString stringFromSize(const QSizeF& size);
QString stringFromRect(const QRectF& rect);

QPointF pointFromString(const QString& text);
// The same reading; `finite` says whether the text held no number out of the
// range of a double and named no infinity or not-a-number, for readers that
// would rather skip such a point than take it as 0.
QPointF pointFromString(const QString& text, bool* finite);
QSizeF sizeFromString(const QString& text);
QRectF rectFromString(const QString& text);

// One number in the same form ("12.5", "3", "1e+20").
QString stringFromNumber(double value);

} // namespace GeometryStrings
