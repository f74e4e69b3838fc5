// The search row of the gallery's sidebar: typing there keeps the sets the
// words name, and the words and the selection in the field outlive the
// reloads that the search makes.
#include "Sources/Window/Gallery/GXTemplatesBrowserController.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

namespace {

const QString kNavigationSearchRowIdentifier = QStringLiteral("NavigationSearchItem");

} // namespace

QWidget* GXTemplatesBrowserController::makeNavigationSearchRow(GXTemplatesCollectionView* view, const GXIndexPath& path,
                                                               const QString& title, bool selected)
{
    auto* row = qobject_cast<GXNavigationSearchRow*>(view->makeItem(kNavigationSearchRowIdentifier, path));
    if (!row)
        return nullptr;
    row->setImage(aiSearchImage());
    row->setSearch(title, m_navigationSearch, selected);
    // The sidebar takes the clicks of its rows: choosing the search category
    // puts the keyboard into its field.
    if (selected && !m_navigationSearch.isOpen()) {
        QLineEdit* field = row->field();
        QTimer::singleShot(0, field, [field] {
            if (field->isVisible())
                field->setFocus(Qt::MouseFocusReason);
        });
    }
    return row;
}

GXNavigationSearchRow* GXTemplatesBrowserController::navigationSearchRow() const
{
    for (QWidget* item : m_sidebar->visibleItems())
        if (auto* row = qobject_cast<GXNavigationSearchRow*>(item))
            return row;
    return nullptr;
}

void GXTemplatesBrowserController::navigationSearchEdited(GXNavigationSearchRow* row, const QString& text)
{
    if (!m_navigationSearch.isOpen()) {
        // The search category becomes the chosen one without a filter pass of its own.
        m_navigationSearch.beginEditing();
        m_selectedCategoryTag = GXGallerySectionData::kFilterSearch;
    }
    m_navigationSearch.textChanged(text, row ? std::optional(row->fieldSelection()) : std::nullopt);
    m_data.setSidebarSearchString(text);
    m_emptyLabel->setText(QCoreApplication::translate("GXTemplatesBrowserController", "No results found."));
    m_data.fillCollectionDataWithTag(GXGallerySectionData::kFilterSearch,
                                     GXGallerySectionData::searchStrings(m_search->text()));
    reloadData();
}
