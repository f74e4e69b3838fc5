#include "Sources/Window/Gallery/GXGalleryNavigationSearch.h"

#include "Sources/Foundation/ColorAdditions.h"

#include <QLineEdit>

void GXGalleryNavigationSearch::textChanged(const QString& text, std::optional<Range> editorSelection)
{
    m_selectedRange = editorSelection.value_or(Range{int(m_searchString.value_or(QString()).size()), 0});
    m_searchString = text;
}

GXNavigationSearchRow::GXNavigationSearchRow(QWidget* parent)
    : GXBackgroundView(parent)
    , m_field(new QLineEdit(this))
{
    setCornerRadius(6);
    m_field->setObjectName(QStringLiteral("navigationSearchField"));
    m_field->setFrame(false);
    m_field->setClearButtonEnabled(true);
    QFont font = m_field->font();
    font.setPointSize(11);
    m_field->setFont(font);
    connect(m_field, &QLineEdit::textEdited, this, &GXNavigationSearchRow::edited);
}

void GXNavigationSearchRow::setSearch(const QString& placeholder, const GXGalleryNavigationSearch& search, bool selected)
{
    m_field->setPlaceholderText(placeholder);
    if (m_field->text() != search.searchString().value_or(QString()))
        m_field->setText(search.searchString().value_or(QString()));
    setBackgroundColor(selected ? ColorAdditions::sharpSelectionColor() : QColor());
    if (!search.isOpen())
        return;
    // Typing goes on where it was.
    m_field->setFocus(Qt::OtherFocusReason);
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
    if (m_field->hasSelectedText())
        return {m_field->selectionStart(), int(m_field->selectedText().size())};
    return {m_field->cursorPosition(), 0};
}

void GXNavigationSearchRow::resizeEvent(QResizeEvent* event)
{
    GXBackgroundView::resizeEvent(event);
    m_field->setGeometry(10, 2, std::max(0, width() - 16), std::max(0, height() - 4));
}
