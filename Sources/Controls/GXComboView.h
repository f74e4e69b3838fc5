#pragma once

#include "Sources/Controls/GXComboViewItem.h"

#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <vector>

class GXBackgroundView;
class GXComboControlView;
class GXSwitchButton;
class QAbstractAnimation;
class QScrollArea;

// The inspector's accordion: a vertical stack of sections, each a 34-point
// header above a content pane, one section open at a time. The open section
// gets its natural height (or, when its pane grows vertically, all the height
// the headers leave); a blank view fills what remains below the last one.
//
// Opening a section posts "GXComboViewItemSelectionDidChange" with the
// accordion as object and {"identifier": …}; every layout, animated or not,
// posts "GXAnimationDidFinish" once, with the window's controller as object.
class GXComboView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(quint64 visibleIndex READ visibleIndex WRITE setVisibleIndex NOTIFY visibleIndexChanged)

public:
    static constexpr double headerHeight = 34.0;
    static constexpr double maximumSectionHeight = 60000.0;

    // The record the accordion keeps of one section.
    struct Section
    {
        QPointer<QScrollArea> containerView; // wraps the content pane
        QPointer<QWidget> paneHome;          // the pane's parent before it was added
        QRectF collectionViewRect;           // the pane's frame when added: its natural height
        bool heightSizable = false;          // the pane grows with the accordion
        QPointer<GXComboControlView> controlView;  // none for a plain section
        QPointer<QWidget> controlViewContainer;    // the header's background
        QPointer<GXSwitchButton> controlCheckButton;
        QString title;
        QString identifier;

        // The value under one of the record's keys ("collectionView",
        // "containerView", "collectionViewRect", "controlView",
        // "controlViewContainer", "controlCheckButton", "title",
        // "identifier"); nothing for a key the record does not have.
        QVariant value(const QString& key) const;
    };

    explicit GXComboView(QWidget* parent = nullptr);
    ~GXComboView() override;

    // The object "GXAnimationDidFinish" is posted with; the accordion's
    // window while none is set.
    QObject* windowController() const;
    void setWindowController(QObject* controller) { m_windowController = controller; }
    // The section switches read the window's selection through bindings: a
    // window that goes ends them first, while it can still be read.
    void removeBindings();

    void addComboViewItem(const GXComboViewItem* item);
    void addComboViewItem(const GXComboViewItem& item) { addComboViewItem(&item); }
    void addCollectionView(QWidget* view, bool isPlainView, const QString& title, const QString& identifier,
                           bool checkButton, bool effectPreview, const QByteArray& action, QObject* target);
    // Removes every section; the open index is kept.
    void clearCollection();

    void setVisibleViewIndex(quint64 index, bool animated);
    quint64 getVisibleIndex() const { return m_visibleIndex; }
    quint64 visibleIndex() const { return m_visibleIndex; }
    // Stores the index only; nothing changes on screen.
    void setVisibleIndex(quint64 index);
    // The open section's identifier, or empty when none is open.
    QStringList visibleIdentifiers() const;

    // -1 when no section has the identifier.
    qint64 indexOfViewItemWithIdentifier(const QString& identifier) const;
    QVariant itemWithIdentifier(const QString& identifier, const QString& key) const;
    GXSwitchButton* controlCheckButtonForViewIdentifier(const QString& identifier) const;
    int collectionViewCount() const { return int(m_sections.size()); }
    const Section* collectionItemAtIndex(quint64 index) const;
    const std::vector<Section>& comboViewItemsArray() const { return m_sections; }
    GXComboControlView* controlViewAtPoint(const QPointF& point) const;

    void layoutCollectionWithAnimation(bool animated);
    QRectF calculateDimensionWithIndexSet(const QSet<quint64>& indexes) const;
    QSizeF controlViewSize() const;

    bool isInnerHighlightMode() const { return m_innerHighlightMode; }
    void setInnerHighlightMode(bool inner);

    GXBackgroundView* blankSpaceBackgroundView() const { return m_blankView; }

    // Cross-fades `source` (or the container's last child) into `destination`
    // over the default duration; toggleViews makes the same exchange at once.
    void animateViews(QWidget* container, QWidget* source, QWidget* destination);
    void toggleViews(QWidget* container, QWidget* source, QWidget* destination);
    bool isAnimating() const { return m_animating; }
    void setAnimating(bool animating) { m_animating = animating; }

public slots:
    // The "Preset" buttons' own action when a section's target has none.
    void popUpImageViewAction(QObject* sender);

signals:
    void visibleIndexChanged(quint64 index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // An appearance change recolours the headers' titles and arrows.
    void changeEvent(QEvent* event) override;

private:
    GXComboControlView* makeHeader(const QString& identifier, const QString& title, bool checkButton,
                                   bool effectPreview, const QByteArray& action, QObject* target);
    void finishLayout(const std::vector<QPointer<QScrollArea>>& hidden);

    std::vector<Section> m_sections;
    quint64 m_visibleIndex = 0;
    bool m_innerHighlightMode = false;
    bool m_animating = false;
    GXBackgroundView* m_blankView = nullptr;
    QPointer<QObject> m_windowController;
    std::vector<QPointer<QObject>> m_switchBindings;
    QPointer<QAbstractAnimation> m_layoutAnimation;
};
