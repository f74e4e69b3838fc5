#pragma once

#include "Sources/Controls/GXBackgroundView.h"

#include <QImage>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;

// The search of the gallery's sidebar: open from the start of editing (an
// empty string) until it is closed (no string). The words and the
// selection inside the field outlive the sidebar's reloads, which make the
// field again, so typing goes on across the gallery's reloads.
class GXGalleryNavigationSearch
{
public:
    struct Range
    {
        int location = 0;
        int length = 0;
        friend bool operator==(const Range&, const Range&) = default;
    };

    const std::optional<QString>& searchString() const { return m_searchString; }
    bool isOpen() const { return m_searchString.has_value(); }
    Range selectedRange() const { return m_selectedRange; }

    // The start of editing: an empty search, without telling anyone.
    void beginEditing() { m_searchString = QString(); }
    // Typing: the field's text and its selection (none without an editor:
    // the end of the words). The caller runs the search.
    void textChanged(const QString& text, std::optional<Range> editorSelection);
    // Forgets the search, without telling anyone.
    void closeEditor() { m_searchString.reset(); }

private:
    std::optional<QString> m_searchString;
    Range m_selectedRange;
};

// The sidebar's search row: an editable field whose placeholder is the
// category's title. It shows a search's words and, while the search is
// open, takes the keyboard focus with the remembered selection.
class GXNavigationSearchRow : public GXBackgroundView
{
    Q_OBJECT

public:
    explicit GXNavigationSearchRow(QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    // The picture before the field; none when null.
    void setImage(const QImage& image);
    QImage image() const { return m_image; }
    // Shows the search; `selected` marks the row as the chosen category.
    void setSearch(const QString& placeholder, const GXGalleryNavigationSearch& search, bool selected);
    // The field's selection as the search keeps it.
    GXGalleryNavigationSearch::Range fieldSelection() const;

signals:
    // The user changed the words.
    void edited(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutRow();

    QLineEdit* m_field;
    QLabel* m_icon;
    QImage m_image;
};
