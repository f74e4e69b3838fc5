#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QStringList>
#include <QVariantList>
#include <QWidget>

#include <vector>

// A horizontal strip of text tabs drawn without buttons: the captions are
// centred as a group, the caption under the pointer and the selected one in
// their own text attributes, with optional separators between them. Every
// change of the selection is announced before (willChangeButtonIndex) and
// after (didChangeButtonIndex), also when the index stays. Left and Right
// move the selection; screen readers see a tab list.
class GXAssistantTabButtonsView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(QStringList tabCaptions READ tabCaptions WRITE setTabCaptions)

public:
    // How a caption is drawn.
    struct TextAttributes
    {
        QFont font;
        QColor color;
    };
    // Room around each caption's text.
    static constexpr double captionPadding = 48.0;

    explicit GXAssistantTabButtonsView(QWidget* parent = nullptr);

    QStringList tabCaptions() const { return m_captions; }
    void setTabCaptions(const QStringList& captions);
    QVariantList tabTags() const { return m_tags; }
    void setTabTags(const QVariantList& tags) { m_tags = tags; }

    // Setting attributes redraws, but the captions keep the ones they were
    // laid out with until updateTrackingMap().
    TextAttributes defaultAttributes() const { return m_attributes[Default]; }
    void setDefaultAttributes(const TextAttributes& attributes);
    TextAttributes highlightAttributes() const { return m_attributes[Highlight]; }
    void setHighlightAttributes(const TextAttributes& attributes);
    TextAttributes selectedAttributes() const { return m_attributes[Selected]; }
    void setSelectedAttributes(const TextAttributes& attributes);
    // Kept for owners; the strip does not draw with it.
    QColor highlightBackgroundColor() const { return m_highlightBackgroundColor; }
    void setHighlightBackgroundColor(const QColor& color) { m_highlightBackgroundColor = color; }

    bool drawTabSeparator() const { return m_drawSeparator; }
    void setDrawTabSeparator(bool draw);

    // -1: none.
    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);
    // The tag at the selected index; -1 without one.
    qint64 selectedTag() const;
    int highlightTabIndex() const { return m_highlightIndex; }

    // Lays the captions out again with the current attributes.
    void updateTrackingMap();
    // The captions' rectangles, in order.
    std::vector<QRectF> tabRects() const;
    // The layout: each caption w + 48 wide, the group centred, 1 point apart.
    static std::vector<QRectF> layOutTabs(const std::vector<double>& textWidths, double width, double height);

signals:
    void willChangeButtonIndex(int from, int to);
    void didChangeButtonIndex(GXAssistantTabButtonsView* view);
    void selectedIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum Kind { Default, Highlight, Selected };
    struct Entry
    {
        QString caption;
        TextAttributes attributes[3];
        QRectF rect;
    };

    int tabAt(const QPointF& point) const;
    void setHighlightTabIndex(int index);
    void setAttributes(Kind kind, const TextAttributes& attributes);

    QStringList m_captions;
    QVariantList m_tags;
    TextAttributes m_attributes[3];
    QColor m_highlightBackgroundColor;
    std::vector<Entry> m_map;
    bool m_drawSeparator = false;
    int m_selectedIndex = -1;
    int m_highlightIndex = -1;
};
