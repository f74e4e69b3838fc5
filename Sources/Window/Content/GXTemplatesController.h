#pragma once

#include "Sources/Environment/GXThumbnailLoader.h"
#include "Sources/Window/Content/GXContentBrowserController.h"

#include <QPointer>
#include <QSet>
#include <QSize>
#include <QSizeF>
#include <QStringList>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

class GX3Document;
class GXWindowController;
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QMimeData;
class QPushButton;
class UserDefaults;

// The style templates page of the content panel ("TEMPLATES"): a category
// pop-up over the library's template folders and the user's "My Styles",
// and a flow list of the templates of the chosen folder as thumbnails, 222
// points wide. A click inserts the template's layers (a content pick of
// kind "Template"); a drag carries its layers to the canvas (never deleting
// the template). In "My Styles", Add saves the current design as a new
// ".gyxstyle" package, layers dropped on the list become one, and Delete
// asks first and moves the package to the Trash.
class GXTemplatesController : public GXContentBrowserController
{
    Q_OBJECT

public:
    static constexpr int kTagMyStyles = 100;
    static constexpr double kItemWidth = 222;

    static inline const QString key_recentCategoryIndex = QStringLiteral("RecentTemplatesCategoryPlainIndex");
    static inline const QString key_customTemplateLastIndex = QStringLiteral("CustomTemplateLastIndex");

    // `defaults` null: the standard defaults.
    explicit GXTemplatesController(UserDefaults* defaults = nullptr, QObject* parent = nullptr);
    ~GXTemplatesController() override;

    QString nibName() const override { return QStringLiteral("TemplatesView"); }
    void loadView() override;
    QWidget* view() const override;
    void setWindowController(QObject* controller) override;
    QObject* windowController() const override;
    void start() override {}
    void updateControls() override;

    void loadCategories();
    QString currentFolderPath() const;
    void loadTemplatesAtPath(const QString& folder);
    void chooseTemplatesAtPath(const QString& folder);
    void categoryPopUp(int index);
    // The list's item: a template, or the closing "More Templates..." item
    // of a library category.
    void selectItemAtIndex(int index);
    // Saves the window's whole design into "My Styles" (switching to it
    // first); the written path, empty when nothing was written.
    QString addTemplate();
    // Writes the document as a new template into the current folder.
    QString addDocument(GX3Document& document);
    // Layer archives dropped on the list become a template (My Styles only).
    bool acceptDrop(const QMimeData& data);
    // Asks, then moves the selected template to the Trash.
    void deleteTemplate();
    bool deleteTemplateAtPath(const QString& path);
    // The drag of one template: its layers and the drag context.
    QMimeData* dragDataForIndex(int index, const QPointF& grabFractions);

    // The item size: 222 wide, as high as the thumbnail's proportions say
    // (else the stored document size's, else square).
    static QSizeF itemSizeForTemplate(const QString& packagePath);
    static QString thumbnailPathForTemplate(const QString& packagePath);

    const QStringList& templateItems() const { return m_templateItems; }
    bool customStyles() const { return m_customStyles; }
    QComboBox* categoryPopUpButton() const { return m_popUp; }
    QListWidget* templatesCollectionView() const { return m_list; }

    // Thumbnails are read on the application's shared queue the first time
    // their item shows; until then the item draws a placeholder of its size.
    // Waits (handling posted events) until none is outstanding; false on
    // timeout.
    bool waitForThumbnails(int timeoutMs);
    int pendingThumbnails() const { return m_thumbnailLoader.pending(); }
    // Whether the package's thumbnail has been read (a missing one counts).
    static bool hasThumbnailForTemplate(const QString& packagePath);
    // The area above the list holding the category pop-up.
    QWidget* topContainerBackgroundView() const { return m_top; }
    QPushButton* addButtonControl() const { return m_addButton; }
    QPushButton* deleteButtonControl() const { return m_deleteButton; }
    QWidget* templatesControlsTopContainerView() const { return m_bar; }
    int tagAt(int index) const;
    int indexOfTag(int tag) const;

    // How the user is asked (a question on the page by default) and told of
    // a failure.
    void setQuestionAsker(std::function<bool(const QString&)> asker) { m_ask = std::move(asker); }
    void setFailureReporter(std::function<void(const QString&)> reporter) { m_reportFailure = std::move(reporter); }

signals:
    // "More Templates...": the design gallery, on its templates tab.
    void moreTemplatesRequested(int tag);

private:
    void reloadList();
    void requestThumbnail(const QString& packagePath, const QSize& size);
    void reportFailure(const QString& message);

    UserDefaults* m_defaults;
    QPointer<QWidget> m_view;
    QPointer<GXWindowController> m_windowController;
    QComboBox* m_popUp = nullptr;
    QListWidget* m_list = nullptr;
    QWidget* m_top = nullptr;
    QWidget* m_bar = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_deleteButton = nullptr;
    QStringList m_templateItems;
    bool m_customStyles = false;
    bool m_isLoaded = false;
    std::function<bool(const QString&)> m_ask;
    std::function<void(const QString&)> m_reportFailure;
    // Renewed when the list is refilled: thumbnails asked for before are dropped.
    GXThumbnailLoader m_thumbnailLoader;
    QSet<QString> m_requestedThumbnails;
};
