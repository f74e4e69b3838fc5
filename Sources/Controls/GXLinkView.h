#pragma once

#include <QColor>
#include <QFont>
#include <QUrl>
#include <QWidget>

// A one-line clickable text: a title that opens its address in the desktop
// browser when clicked (http and https only). The title is underlined when
// an address was set before the title, so set the address first.
class GXLinkView : public QWidget
{
    Q_OBJECT
public:
    explicit GXLinkView(QWidget* parent = nullptr);

    QUrl url() const { return m_url; }
    // Stores the address a click opens; the title is not restyled until it
    // is set again.
    void setURL(const QUrl& url);

    QString title() const { return m_title; }
    QColor titleColor() const { return m_color; }
    QFont titleFont() const { return m_font; }
    bool isTitleUnderlined() const { return m_font.underline(); }
    // The title in a colour at 11 points, laid out again.
    void setTitle(const QString& title, const QColor& color);

    // The area of the title text: only it reacts to clicks.
    QRect hotSpotRect() const;

    QSize sizeHint() const override;

signals:
    // A click on the title; the address was handed to the browser when
    // `opened` is true.
    void clicked(bool opened);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QUrl m_url;
    QString m_title;
    QColor m_color;
    QFont m_font;
    bool m_pressedInHotSpot = false;
};
