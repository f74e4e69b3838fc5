#include "Sources/Controls/GXTextConversion.h"

#include "Sources/Environment/GXEnvironment.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

namespace GXTextConversion {

namespace {

// The run's own attributes ride along in every character format, so that
// what the view cannot show (the colour, attributes of other parts of the
// application) survives editing.
constexpr int kAttributesProperty = QTextFormat::UserProperty + 0x4758;
// The paragraph's multiple as stored, beside the percentage the view uses.
constexpr int kLineHeightMultipleProperty = QTextFormat::UserProperty + 0x4759;

const QString& paragraphStyleName()
{
    return GXEnvironment::paragraphStyleAttributeName;
}

QTextCharFormat charFormat(const QVariantMap& attributes)
{
    QTextCharFormat format;
    format.setProperty(kAttributesProperty, attributes);
    const QVariant font = attributes.value(AttributedString::fontAttributeName);
    if (font.typeId() == QMetaType::QFont)
        format.setFont(font.value<QFont>(), QTextCharFormat::FontPropertiesAll);
    // A font carries a spacing of its own; only a kerned run has one.
    format.clearProperty(QTextFormat::FontLetterSpacing);
    format.clearProperty(QTextFormat::FontLetterSpacingType);
    const QVariant kern = attributes.value(kernAttributeName);
    if (kern.isValid()) {
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(kern.toDouble());
    }
    return format;
}

QTextBlockFormat blockFormat(const QVariantMap& attributes)
{
    QTextBlockFormat format;
    const QVariant style = attributes.value(paragraphStyleName());
    if (style.isValid())
        format.setAlignment(style.value<Qt::Alignment>());
    const QVariant multiple = attributes.value(lineHeightMultipleAttributeName);
    if (multiple.isValid()) {
        const double shown = multiple.toDouble() > 0.0 ? multiple.toDouble() : 1.0;
        format.setLineHeight(shown * 100.0, QTextBlockFormat::ProportionalHeight);
        format.setProperty(kLineHeightMultipleProperty, multiple);
    }
    return format;
}

// The attributes of characters of one format in one paragraph, as the view
// holds them now.
QVariantMap attributes(const QTextCharFormat& format, const QTextBlockFormat& block)
{
    QVariantMap result;
    if (format.hasProperty(kAttributesProperty))
        result = format.property(kAttributesProperty).toMap();
    else if (format.hasProperty(QTextFormat::FontFamilies))
        result.insert(AttributedString::fontAttributeName, format.font());

    if (format.hasProperty(QTextFormat::FontLetterSpacing)) {
        const double spacing = format.fontLetterSpacing();
        // The stored value keeps its own type when the view did not change it.
        if (result.value(kernAttributeName).toDouble() != spacing || !result.contains(kernAttributeName))
            result.insert(kernAttributeName, spacing);
    } else {
        result.remove(kernAttributeName);
    }

    if (block.hasProperty(QTextFormat::BlockAlignment)) {
        const Qt::Alignment alignment = block.alignment();
        const QVariant stored = result.value(paragraphStyleName());
        if (stored.typeId() != QMetaType::fromType<Qt::Alignment>().id() || stored.value<Qt::Alignment>() != alignment)
            result.insert(paragraphStyleName(), QVariant::fromValue(alignment));
    } else {
        result.remove(paragraphStyleName());
    }

    if (block.hasProperty(QTextFormat::LineHeight)
        && block.lineHeightType() == QTextBlockFormat::ProportionalHeight) {
        const QVariant stored = block.property(kLineHeightMultipleProperty);
        const double shown = stored.toDouble() > 0.0 ? stored.toDouble() : 1.0;
        if (stored.isValid() && std::abs(shown * 100.0 - block.lineHeight()) < 1e-9)
            result.insert(lineHeightMultipleAttributeName, stored);
        else
            result.insert(lineHeightMultipleAttributeName, block.lineHeight() / 100.0);
    } else {
        result.remove(lineHeightMultipleAttributeName);
    }
    return result;
}

} // namespace

void setDocumentText(QTextDocument& document, const AttributedString& text)
{
    document.clear();
    QTextCursor cursor(&document);
    cursor.beginEditBlock();
    const QString& string = text.string();
    // The first paragraph's format, and the typing format of an empty text.
    cursor.setBlockFormat(blockFormat(text.attributesAt(0)));
    cursor.setBlockCharFormat(charFormat(text.attributesAt(0)));
    for (const AttributedString::Run& run : text.runs()) {
        const QTextCharFormat format = charFormat(run.attributes);
        qsizetype start = run.start;
        const qsizetype end = run.start + run.length;
        while (start < end) {
            const qsizetype lineBreak = string.indexOf(QLatin1Char('\n'), start);
            const qsizetype pieceEnd = (lineBreak < 0 || lineBreak >= end) ? end : lineBreak;
            if (pieceEnd > start)
                cursor.insertText(string.mid(start, pieceEnd - start), format);
            if (pieceEnd == lineBreak && lineBreak < end) {
                // The break keeps its run's attributes; the paragraph after it
                // takes those of its own first character.
                const qsizetype next = lineBreak + 1;
                cursor.insertBlock(blockFormat(next < string.size() ? text.attributesAt(next) : run.attributes),
                                   format);
                start = next;
            } else {
                start = pieceEnd;
            }
        }
    }
    cursor.endEditBlock();
}

AttributedString attributedString(const QTextDocument& document)
{
    AttributedString result;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextBlockFormat paragraph = block.blockFormat();
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid())
                result.append(AttributedString(fragment.text(), attributes(fragment.charFormat(), paragraph)));
        }
        const QTextBlock next = block.next();
        // The line break between two paragraphs belongs to the first one; its
        // character format is the one the next block was made with.
        if (next.isValid())
            result.append(AttributedString(QStringLiteral("\n"), attributes(next.charFormat(), paragraph)));
    }
    return result;
}

qint64 storedAlignmentForAlignTextTag(int tag)
{
    switch (tag) {
    case 0:
        return 0;
    case 1:
        return 2;
    case 2:
        return 1;
    default:
        return -1;
    }
}

Qt::Alignment alignmentForStoredCode(qint64 code)
{
    switch (code) {
    case 1:
        return Qt::AlignRight;
    case 2:
        return Qt::AlignHCenter;
    default:
        return Qt::AlignLeft;
    }
}

qint64 storedCodeForAlignment(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignHCenter)
        return 2;
    if (alignment & Qt::AlignRight)
        return 1;
    return 0;
}

} // namespace GXTextConversion
