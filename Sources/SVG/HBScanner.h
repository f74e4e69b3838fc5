#pragma once

#include <QPointF>
#include <QString>

#include <optional>

// A reading position over one piece of text, with the few reads the SVG
// reader needs: decimal numbers (white space before them skipped) and the
// single-character steps of its path-data syntax.
//
// Numbers are plain decimal floating point: an optional sign, digits with an
// optional point, an optional exponent. Words such as "inf" or "nan" are not
// numbers, and a number beyond the range of its type counts as unreadable,
// so nothing read here is ever infinite or not a number.
class HBScanner
{
public:
    explicit HBScanner(QString text);

    const QString& string() const { return m_text; }
    qsizetype scanLocation() const { return m_location; }
    bool isAtEnd() const { return m_location >= m_text.size(); }

    // The first character of the whole text, as a one-character string;
    // empty for an empty text.
    QString initialCharacter() const;
    // The character at the reading position; empty at the end.
    QString currentCharacter() const;
    // Steps over one character unless it is "-" (a minus sign starts the
    // next number, it does not separate it). Nothing happens at the end.
    void conditionallyIncrement();

    // White space skipped, then the longest decimal number; the position
    // moves past it. Nothing read (and the position left where it was) when
    // no number begins there or it does not fit the type.
    std::optional<float> scanFloat();
    std::optional<double> scanDouble();

    // Two numbers, each preceded by conditionallyIncrement(). The point is
    // written only when both were read; the answer says whether they were.
    bool scanPoint(QPointF& point);

private:
    // The extent of the decimal number at the reading position after white
    // space, or nothing.
    std::optional<std::pair<qsizetype, qsizetype>> numberExtent() const;

    QString m_text;
    qsizetype m_location = 0;
};
