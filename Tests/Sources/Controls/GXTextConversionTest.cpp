/*
 * Checks the way from an AttributedString into a QTextDocument and back: setDocumentText fills the
 * document, attributedString reads it out again, and the result is compared whole with the input.
 * In between, the tests read the Qt block and character formats, since those decide what a view
 * shows. They also edit the document through a cursor, as typing would, and expect the edits in
 * the text read back. The last test leaves documents aside and checks the integer codes that stand
 * for an alignment, in both directions.
 */
#include "Sources/Controls/GXTextConversion.h"

#include "Sources/Environment/GXEnvironment.h"

#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace GXTextConversion;

namespace {

// The size is in points and goes in through setPointSizeF because the QFont constructor takes only
// whole sizes.
QFont font(const QString& family, double size, bool bold = false)
{
    QFont f(family);
    f.setPointSizeF(size);
    f.setBold(bold);
    return f;
}

// The variant holds the flags type Qt::Alignment. A bare enumerator such as Qt::AlignRight is
// converted to it at the call, so the attribute maps built here all carry the same type.
QVariant alignment(Qt::Alignment value)
{
    return QVariant::fromValue(value);
}

const QString& paragraph()
{
    return GXEnvironment::paragraphStyleAttributeName;
}

// Builds a text from runs of (characters, attributes).
AttributedString text(const std::vector<std::pair<QString, QVariantMap>>& runs)
{
    AttributedString result;
    for (const auto& [characters, attributes] : runs)
        result.append(AttributedString(characters, attributes));
    return result;
}

} // namespace

TEST(GXTextConversionTest, RunsComeBackEqual)
{
    const QVariantMap serif{{AttributedString::fontAttributeName, font(QStringLiteral("Serif"), 24)}};
    const QVariantMap sansKerned{{AttributedString::fontAttributeName, font(QStringLiteral("Sans"), 12, true)},
                                 {kernAttributeName, 1.5}};
    const QVariantMap centred{{AttributedString::fontAttributeName, font(QStringLiteral("Serif"), 24)},
                              {paragraph(), alignment(Qt::AlignHCenter)},
                              {lineHeightMultipleAttributeName, 1.2}};
    // The two zeros are explicit entries. The run has to come back equal with them, although a
    // text without extra kerning looks the same with or without its entry.
    const QVariantMap right{{AttributedString::fontAttributeName, font(QStringLiteral("Sans"), 10)},
                            {paragraph(), alignment(Qt::AlignRight)},
                            {lineHeightMultipleAttributeName, 0.0},
                            {kernAttributeName, 0}};
    // These entries have to survive the trip even though the colour may not appear as a foreground
    // brush, which the loop over the fragments checks.
    const QVariantMap coloured{{AttributedString::fontAttributeName, font(QStringLiteral("Sans"), 10)},
                               {GXEnvironment::foregroundColorAttributeName, QColor(Qt::red)},
                               {QStringLiteral("NSUnderline"), 1}};
    const struct
    {
        const char* name;
        // The member shares its name with the helper text(). The initialisers below stand outside
        // the struct's scope, so text(...) there still calls the helper.
        AttributedString text;
    } cases[] = {
        {"empty", AttributedString()},
        {"one run", text({{QStringLiteral("Glyphex"), serif}})},
        {"no attributes", text({{QStringLiteral("bare"), {}}})},
        {"fonts and kerning", text({{QStringLiteral("Big"), serif}, {QStringLiteral("small"), sansKerned}})},
        {"paragraphs", text({{QStringLiteral("centred\n"), centred},
                             {QStringLiteral("right"), right},
                             {QStringLiteral(" and more\n\n"), right},
                             {QStringLiteral("last"), centred}})},
        {"trailing break", text({{QStringLiteral("one\n"), centred}})},
        {"colour and others kept", text({{QStringLiteral("red"), coloured}, {QStringLiteral(" plain"), serif}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTextDocument document;
        setDocumentText(document, c.text);
        // toPlainText gives "\n" for each paragraph break. With "one\n" the document ends in an
        // empty block, and the text must still end in exactly one break.
        EXPECT_EQ(document.toPlainText(), c.text.string());
        EXPECT_TRUE(attributedString(document) == c.text);
        // Never a colour in the view: the palette's text colour shows.
        for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
            // An empty block has no fragments, so the inner loop simply does not run for it.
            for (auto it = block.begin(); !it.atEnd(); ++it)
                EXPECT_FALSE(it.fragment().charFormat().hasProperty(QTextFormat::ForegroundBrush));
        }
    }
}

TEST(GXTextConversionTest, TheViewShowsKerningAlignmentAndLineHeight)
{
    const QVariantMap attributes{{AttributedString::fontAttributeName, font(QStringLiteral("Serif"), 24)},
                                 {kernAttributeName, 2.5},
                                 {paragraph(), alignment(Qt::AlignRight)},
                                 {lineHeightMultipleAttributeName, 1.5}};
    QTextDocument document;
    setDocumentText(document, AttributedString(QStringLiteral("ab\ncd"), attributes));
    // A QTextBlock refers to the live document, so blockFormat() called on it further down reads
    // the block as it is then.
    const QTextBlock first = document.begin();
    EXPECT_EQ(first.blockFormat().alignment(), Qt::AlignRight);
    EXPECT_EQ(first.blockFormat().lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    // Proportional heights are percentages in Qt: the multiple 1.5 becomes 150.
    EXPECT_DOUBLE_EQ(first.blockFormat().lineHeight(), 150.0);
    const QTextCharFormat format = first.begin().fragment().charFormat();
    // The type matters as much as the number: under percentage spacing, 2.5 would mean 2.5 percent
    // of the normal advance.
    EXPECT_EQ(format.fontLetterSpacingType(), QFont::AbsoluteSpacing);
    EXPECT_DOUBLE_EQ(format.fontLetterSpacing(), 2.5);
    EXPECT_DOUBLE_EQ(format.font().pointSizeF(), 24.0);

    // Typed characters take their neighbour's attributes; a changed
    // alignment and spacing come back as the view holds them.
    QTextCursor cursor(&document);
    cursor.setPosition(1);
    cursor.insertText(QStringLiteral("X"));
    // setBlockFormat replaces the whole format, so the change starts from a copy; a fresh
    // QTextBlockFormat would lose the line height.
    QTextBlockFormat centred = first.blockFormat();
    centred.setAlignment(Qt::AlignHCenter);
    cursor.setBlockFormat(centred);
    QTextCharFormat wider;
    wider.setFontLetterSpacing(4.0);
    cursor.setPosition(0);
    cursor.setPosition(1, QTextCursor::KeepAnchor);
    // Merging changes only the properties set in the given format, so "a" keeps its font while its
    // spacing goes from 2.5 to 4.0.
    cursor.mergeCharFormat(wider);

    // After the edits the text is "aXb\ncd". The break belongs to the first paragraph's run and
    // takes its new alignment; "cd" keeps the right alignment, and X has the 2.5 kerning of its
    // neighbour.
    QVariantMap firstAttributes = attributes;
    firstAttributes.insert(paragraph(), alignment(Qt::AlignHCenter));
    QVariantMap aWider = firstAttributes;
    aWider.insert(kernAttributeName, 4.0);
    const AttributedString expected = text({{QStringLiteral("a"), aWider},
                                            {QStringLiteral("Xb\n"), firstAttributes},
                                            {QStringLiteral("cd"), attributes}});
    EXPECT_TRUE(attributedString(document) == expected);
}

TEST(GXTextConversionTest, OneAlignmentEncoding)
{
    // The align command's order is left, centre, right; the stored codes are
    // left 0, right 1, centre 2.
    const std::pair<int, qint64> tags[] = {{0, 0}, {1, 2}, {2, 1}, {3, -1}, {-1, -1}};
    // A tag outside 0 to 2 has no stored code and gives -1.
    for (const auto& [tag, code] : tags)
        EXPECT_EQ(storedAlignmentForAlignTextTag(tag), code) << tag;
    const std::pair<qint64, Qt::Alignment> codes[] = {
        {0, Qt::AlignLeft}, {1, Qt::AlignRight}, {2, Qt::AlignHCenter}};
    for (const auto& [code, shown] : codes) {
        EXPECT_EQ(alignmentForStoredCode(code), shown) << code;
        EXPECT_EQ(storedCodeForAlignment(shown), code) << code;
    }
    // An unknown stored code does not fail but shows as left, unlike an unknown tag above.
    EXPECT_EQ(alignmentForStoredCode(7), Qt::AlignLeft);
}
