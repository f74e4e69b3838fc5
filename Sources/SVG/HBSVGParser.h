#pragma once

#include "Sources/SVG/DictionaryUtilities.h"
#include "Sources/SVG/HBGradient.h"
#include "Sources/SVG/HBStyledPath.h"

#include <QByteArray>
#include <QColor>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

// Reads the bytes of an SVG file into a flat list of styled shapes, the
// gradients, the root element's view box and the key colour.
//
// Groups, transforms, text, symbols, references between elements, style
// sheets and inheritance are not read: the shapes inside groups and
// definitions count as if they stood at the top level, in document order.
// The key colour is the fill colour of the shape whose "id" contains "key"
// (any case), or of the first shape after a group with such an id.
//
// The bytes come from outside, so the XML is read defensively: document
// type declarations with an internal subset (where entities would be
// declared) are refused, external entities are never loaded, and nesting,
// input size and view-box numbers are bounded.
class HBSVGParser
{
public:
    // Larger inputs are refused rather than read.
    static constexpr qsizetype kMaximumInputSize = 64 * 1024 * 1024;
    // Elements nested deeper than this make the input an error.
    static constexpr int kMaximumNestingDepth = 512;

    explicit HBSVGParser(QByteArray svgData);
    // A parser over the contents of the file at the path; an unreadable or
    // oversized file makes parse() fail with the reason.
    static HBSVGParser parserWithSVGDocument(const QString& filePath);

    // Reads the bytes. False for XML that does not parse or that the reader
    // refuses; the error is logged ("parserError: ...") and kept in
    // errorString(). Shapes and gradients read before an error stay.
    bool parse();
    QString errorString() const { return m_errorString; }

    // The shapes of the bundle's resource "<name>.svg"; none when it cannot
    // be read or parsed.
    static std::optional<std::vector<HBStyledPath>> parseFileNamed(const QString& name);

    const std::vector<HBStyledPath>& paths() const& { return m_paths; }
    std::vector<HBStyledPath> paths() && { return std::move(m_paths); }
    const std::vector<HBGradient>& gradients() const& { return m_gradients; }
    std::vector<HBGradient> gradients() && { return std::move(m_gradients); }
    // (x, y, width, height) of the root element; null until it gives one.
    QRectF viewBox() const { return m_viewBox; }
    const std::optional<QColor>& keyColor() const { return m_keyColor; }

    // The reader's events, one per element start and end.
    void startElement(const QString& elementName, const HBAttributes& attributes);
    void endElement(const QString& elementName);

private:
    void readViewBox(const HBAttributes& attributes);

    QByteArray m_data;
    QString m_errorString;
    std::vector<HBStyledPath> m_paths;
    std::vector<HBGradient> m_gradients;
    QRectF m_viewBox;
    std::optional<QColor> m_keyColor;
    bool m_hasRoot = false;
    bool m_isStartGradient = false;
    bool m_isStartKeyColor = false;
};
