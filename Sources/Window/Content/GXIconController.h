#pragma once

#include "Sources/Core3/Content/GXSourceElement.h"
#include "Sources/Window/Content/GXContentBrowserController.h"

#include <QPointer>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>

class GXSourceMatrix;
class GXWindowController;
class QComboBox;
class QPushButton;
class QScrollArea;
class QSlider;
class QToolButton;
class UserDefaults;

// The shapes and icons page of the content panel ("ICONS"): a category
// pop-up over the scrolling grid of shapes and icons, a footer with Add and
// Remove for the user's custom shapes, and the cell-size slider with its zoom
// buttons. The categories: the basic shapes, the user's "Custom Shapes", the
// library's stains, watercolours, hand-drawn shapes and badges, one per
// folder of the icon art, and the folder or files the user opened (kept as
// plain paths in the user defaults).
class GXIconController : public GXContentBrowserController
{
    Q_OBJECT

public:
    // Tags of the category items.
    static constexpr int kTagBasicShapes = 101;
    static constexpr int kTagCustomShapes = 120;
    static constexpr int kTagWatercolor = 102;
    static constexpr int kTagRecentFolder = 110;
    static constexpr int kTagOpen = 111;
    static constexpr int kTagRecentFiles = 112;

    static inline const QString key_recentCategoryIndex = QStringLiteral("RecentIconSourceCategoryIndex");
    static inline const QString key_recentCustomFolder = QStringLiteral("RecentCustomFolderURL");
    static inline const QString key_recentCustomFiles = QStringLiteral("RecentCustomFileURLList");
    static inline const QString key_customIconLastIndex = QStringLiteral("CustomIconLastIndex");

    // `defaults` null: the standard defaults.
    explicit GXIconController(UserDefaults* defaults = nullptr, QObject* parent = nullptr);
    ~GXIconController() override;

    static QString header() { return GXSourceElement::headerIcons; }

    QString nibName() const override { return QStringLiteral("IconView"); }
    void loadView() override;
    QWidget* view() const override;
    void setWindowController(QObject* controller) override;
    QObject* windowController() const override;
    void start() override;
    void updateControls() override;

    void loadPopUp();
    // An empty folder: the basic shapes; "Watercolor" loads as pictures,
    // any other folder as icons.
    void loadMatrixForPath(const QString& folder);
    void selectCategPopUp(int index);
    // The open panel's answer: the chosen folders and files; empty for
    // Cancel.
    void openPanelDidEnd(const QStringList& chosen);
    void showOpenPanel();
    // Adds the selected layer's outline as a new custom shape; false when
    // nothing was written.
    bool addButton();
    // Moves the selected custom shape to the Trash.
    void removeButton();
    void layoutPanel();
    void setThumbnailSize(double value);
    void setSourceMatrixSide(int side);
    // +1 zoom in, -1 zoom out, 0 the slider's own value.
    void changeCellsSize(int direction);
    std::optional<GXSourceElement> selectedElement();

    // The parts, for the panel and tests.
    GXSourceMatrix* sourceMatrix() const { return m_matrix; }
    QComboBox* categPopUpButton() const { return m_popUp; }
    QWidget* footerContainerView() const { return m_footer; }
    QPushButton* addButtonControl() const { return m_addButton; }
    QPushButton* removeButtonControl() const { return m_removeButton; }
    QSlider* sizeCellsSlider() const { return m_slider; }
    QScrollArea* catalogScrollView() const { return m_scroll; }
    int sideCells() const { return m_sideCells; }
    // The tag and represented object of a category item.
    int tagAt(int index) const;
    QVariant representedObjectAt(int index) const;
    int indexOfTag(int tag) const;

    // How a failure is shown (a message box on the page by default).
    void setFailureReporter(std::function<void(const QString&)> reporter) { m_reportFailure = std::move(reporter); }
    // How the open panel asks (a file dialog by default).
    void setOpenPanelRunner(std::function<void(GXIconController*)> runner) { m_openPanel = std::move(runner); }

private:
    void fillFromSelectedItem();
    void addCategory(const QString& title, int tag, const QVariant& represented);
    void reportFailure(const QString& message);

    UserDefaults* m_defaults;
    QPointer<QWidget> m_view;
    QPointer<GXWindowController> m_windowController;
    GXSourceMatrix* m_matrix = nullptr;
    QComboBox* m_popUp = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_footer = nullptr;
    QPushButton* m_addButton = nullptr;
    QPushButton* m_removeButton = nullptr;
    QSlider* m_slider = nullptr;
    QToolButton* m_zoomIn = nullptr;
    QToolButton* m_zoomOut = nullptr;
    int m_sideCells = 64;
    bool m_filling = false;
    std::function<void(const QString&)> m_reportFailure;
    std::function<void(GXIconController*)> m_openPanel;
};
