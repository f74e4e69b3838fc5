/*
 * Remembers the sidebar's search words and selection apart from the field, and shows them in a row
 * with an optional picture. Edits leave the row through its signal; fieldSelection() reads the
 * selection in the form that textChanged() stores, and setSearch() puts words, focus and selection
 * back into a field, whether new or in use.
 */
#include "Sources/Window/Gallery/GXGalleryNavigationSearch.h"

#include "Sources/Environment/GXEnvironment.h"
#include "Sources/Foundation/ColorAdditions.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>

void GXGalleryNavigationSearch::textChanged(const QString& text, std::optional<Range> editorSelection)
{
    m_selectedRange = editorSelection.value_or(Range{int(m_searchString.value_or(QString()).size()), 0});
    m_searchString = text;
}

GXNavigationSearchRow::GXNavigationSearchRow(QWidget* parent)
    : GXBackgroundView(parent)
    , m_field(new QLineEdit(this))
    , m_icon(new QLabel(this))
{
    setCornerRadius(6);
    m_field->setObjectName(QStringLiteral("navigationSearchField"));
    m_field->setFrame(false);
    m_field->setClearButtonEnabled(true);
    m_field->setFont(GXEnvironment::defaultFontWithSize(15));
    m_icon->setObjectName(QStringLiteral("navigationSearchImage"));
    m_icon->hide();
    // textEdited is emitted for the user's changes only, so the setText() in setSearch() does not
    // come back as an edit.
    connect(m_field, &QLineEdit::textEdited, this, &GXNavigationSearchRow::edited);
}

void GXNavigationSearchRow::setSearch(const QString& placeholder, const GXGalleryNavigationSearch& search, bool selected)
{
    m_field->setPlaceholderText(placeholder);
    // Setting equal text would still move the cursor and drop the field's undo history, so it is
    // written only when it differs.
    if (m_field->text() != search.searchString().value_or(QString()))
        m_field->setText(search.searchString().value_or(QString()));
    setBackgroundColor(selected ? ColorAdditions::sharpSelectionColor() : QColor());
    if (!search.isOpen())
        return;
    // Typing goes on where it was.
    m_field->setFocus(Qt::OtherFocusReason);
    // The remembered range may reach past the present text, so both ends are clamped. With 5
    // characters and a range of location 3 and length 4, start is 3 and end is 5, which selects 2
    // characters.
    const GXGalleryNavigationSearch::Range range = search.selectedRange();
    const int length = int(m_field->text().size());
    const int start = std::clamp(range.location, 0, length);
    const int end = std::clamp(range.location + range.length, start, length);
    if (end > start)
        m_field->setSelection(start, end - start);
    else
        m_field->setCursorPosition(start);
}

GXGalleryNavigationSearch::Range GXNavigationSearchRow::fieldSelection() const
{
    // Without a selection, selectionStart() gives -1, so the cursor position stands in with length
    // 0.
    if (m_field->hasSelectedText())
        return {m_field->selectionStart(), int(m_field->selectedText().size())};
    return {m_field->cursorPosition(), 0};
}

void GXNavigationSearchRow::setImage(const QImage& image)
{
    m_image = image;
    m_icon->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
    m_icon->setVisible(!image.isNull());
    layoutRow();
}

void GXNavigationSearchRow::resizeEvent(QResizeEvent* event)
{
    GXBackgroundView::resizeEvent(event);
    layoutRow();
}

void GXNavigationSearchRow::layoutRow()
{
    int x = 10;
    if (!m_image.isNull()) {
        // The image's size is in device pixels: 32 pixels at a ratio of 2 take 16 points, which
        // puts the field at 10 + 16 + 6 = 32.
        const QSize size = (QSizeF(m_image.size()) / m_image.devicePixelRatio()).toSize();
        m_icon->setGeometry(x, (height() - size.height()) / 2, size.width(), size.height());
        x += size.width() + 6;
    }
    m_field->setGeometry(x, 2, std::max(0, width() - x - 6), std::max(0, height() - 4));
}
