#pragma once

#include "Platform/Text/FontPanel.h"

#include <QFont>
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QVBoxLayout;

// The application's font panel: collections, families, typefaces and sizes,
// a preview, and below them an accessory slot, which holds the web-font
// accessory. Choosing in the panel changes the font of the selected text
// through its font manager (FontManager::modifyFontViaPanel); the manager in
// turn shows the selection's font here (setPanelFont).
//
// The entry point makes this the class of the shared font panel
// (FontManager::setFontPanelFactory); one panel per manager.
class GXFontPanel : public QWidget, public FontPanel
{
    Q_OBJECT
public:
    // The shared manager's panel, made on the first request; nullptr when
    // the shared panel is not one of ours.
    static GXFontPanel* sharedFontPanel();

    explicit GXFontPanel(QWidget* parent = nullptr);
    ~GXFontPanel() override;

    // Fills the family list again from the manager's available families
    // (or the chosen collection's), keeping the chosen family when it is
    // still there.
    void reloadDefaultFontFamilies();

    void setPanelFont(const QFont& font, bool isMultiple) override;
    QFont panelConvertFont(const QFont& font) const override;

    // The view in the accessory slot (null when empty). Setting one makes
    // the panel taller by its height and removing it lower again; the panel
    // keeps the view as a child until it is replaced, then hands it back to
    // the caller (unparented, hidden) instead of deleting it.
    QWidget* accessoryView() const { return m_accessoryView; }
    void setAccessoryView(QWidget* view);

    // ---- What the user does in the panel (also the panel's test interface) -
    QStringList shownCollections() const;
    QStringList shownFamilies() const;
    QStringList shownTypefaces() const;
    QString selectedCollection() const;
    QString selectedFamily() const;
    QString selectedTypeface() const;
    double selectedSize() const;
    // Each returns false when the panel does not list the value.
    bool selectCollection(const QString& name);
    bool selectFamily(const QString& family);
    bool selectTypeface(const QString& style);
    void selectSize(double pointSize);

    // The collection that lists every available family.
    static QString allFontsCollectionName();

protected:
    void showEvent(QShowEvent* event) override;
    // Escape closes the panel, as it closes the application's other panels.
    void keyPressEvent(QKeyEvent* event) override;
    void fontManagerChanged() override;

private:
    enum class Change { None, Family, Typeface, Size };

    void buildInterface();
    void reloadCollections();
    void reloadTypefaces();
    void updatePreview();
    void userChanged(Change change);
    void familyRowChanged();
    void typefaceRowChanged();
    void collectionRowChanged();

    QListWidget* m_collections = nullptr;
    QListWidget* m_families = nullptr;
    QListWidget* m_typefaces = nullptr;
    QDoubleSpinBox* m_size = nullptr;
    QLabel* m_preview = nullptr;
    QVBoxLayout* m_accessorySlot = nullptr;
    QPointer<QWidget> m_accessoryView;
    QFont m_panelFont;
    Change m_lastChange = Change::None;
    bool m_updating = false; // filling lists: no change is sent
};
