/*
 * Writes vectors as bracketed text and reads them back, in the C locale both ways so that the
 * user's decimal separator plays no part.
 */
#include "Platform/CoreImage/CIVector.h"

#include <QLocale>
#include <QStringList>

CIVector CIVector::vectorWithString(const QString& text)
{
    QString body = text.trimmed();
    // Brackets are optional but removed only as a pair: "[1 2" keeps its bracket, fails as a
    // number and gives an empty vector.
    if (body.startsWith(QLatin1Char('[')) && body.endsWith(QLatin1Char(']')))
        body = body.mid(1, body.size() - 2);
    const QStringList parts = body.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.size() > 4)
        return CIVector();
    const QLocale c = QLocale::c();
    CIVector vector;
    // The size check above keeps m_count within the four-element array.
    for (const QString& part : parts) {
        bool ok = false;
        const double value = c.toDouble(part, &ok);
        if (!ok)
            return CIVector();
        vector.m_values[size_t(vector.m_count++)] = value;
    }
    return vector;
}

QString CIVector::stringRepresentation() const
{
    const QLocale c = QLocale::c();
    QStringList parts;
    // Seventeen significant digits are enough for a finite double to read back unchanged.
    for (int i = 0; i < m_count; ++i)
        parts << c.toString(m_values[size_t(i)], 'g', 17);
    return QLatin1Char('[') + parts.join(QLatin1Char(' ')) + QLatin1Char(']');
}
