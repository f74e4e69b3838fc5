#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWidget>

// A one-line clickable text: a title that opens its address in the desktop
// browser when clicked (http and https only) and sends its action
// (triggered) to whoever listens. The title is underlined when an address
// was set before the title, so set the address first. Space and Return
// click it from the keyboard; screen readers see a link.
class GXLinkView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int textAlignment READ textAlignment WRITE setTextAlignment)
    Q_PROPERTY(QVariant representedObject READ representedObject WRITE setRepresentedObject)
    Q_PROPERTY(QWidget* leftAnchorView READ leftAnchorView WRITE setLeftAnchorView)

public:
    // The platform's text alignments.
    enum Alignment { Left = 0, Right = 1, Center = 2 };

    explicit GXLinkView(QWidget* parent = nullptr);

    QUrl url() const { return m_url; }
    // Stores the address a click opens; the title is not restyled until it
    // is set again.
    void setURL(const QUrl& url);

    QString title() const { return m_title; }
    QColor titleColor() const { return m_color; }
    QFont titleFont() const { return m_font; }
    bool isTitleUnderlined() const { return m_font.underline(); }
    // The title in the link blue, or a colour, at 11 points or a size,
    // laid out again in the view's alignment.
    void setTitle(const QString& title);
    void setTitle(const QString& title, const QColor& color);
    void setTitle(const QString& title, const QColor& color, double fontSize);

    int textAlignment() const { return m_alignment; }
    void setTextAlignment(int alignment);
    QVariant representedObject() const { return m_representedObject; }
    void setRepresentedObject(const QVariant& object) { m_representedObject = object; }

    QWidget* leftAnchorView() const { return m_leftAnchorView; }
    void setLeftAnchorView(QWidget* view) { m_leftAnchorView = view; }
    // Follows the anchor: starts 8 points right of its right edge, keeping
    // the right edge.
    void layoutControl();

    // Whether a click does anything: an address or a receiver of the action.
    bool isActive() const;

    // The area of the title text: only it reacts to clicks.
    QRect hotSpotRect() const;

    QSize sizeHint() const override;

signals:
    // A click on the title; the address was handed to the browser when
    // `opened` is true.
    void clicked(bool opened);
    // The action, sent on a click on the title.
    void triggered(GXLinkView* sender);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void activate();

    QUrl m_url;
    QString m_title;
    QColor m_color;
    QFont m_font;
    bool m_pressedInHotSpot = false;
    int m_alignment = Left;
    QVariant m_representedObject;
    QPointer<QWidget> m_leftAnchorView;
};
