#pragma once

#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>

// A one-row strip of small tag pictures (18 × 18 points, 3 apart) that open
// one web address. Only http and https addresses are opened, in the
// desktop's browser; the pointing hand shows over the pictures only while
// there is such an address.
class GXTagImageMatrix : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kTagSize = 18;
    static constexpr int kTagSpacing = 3;

    explicit GXTagImageMatrix(QWidget* parent = nullptr);

    // One cell per name, with the picture registered under it or found in
    // the resources (an empty cell when there is none).
    void setTagList(const QStringList& names);
    void setURLString(const QString& url);
    const QString& urlString() const { return m_urlString; }
    int cellCount() const { return int(m_pictures.size()); }
    bool cellHasPicture(int cell) const;
    QRect cellFrame(int cell) const;
    // The address a click opens: an http or https one, else none.
    QUrl openableUrl() const;
    // How addresses are opened (tests); the desktop's browser by default.
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { m_urlOpener = std::move(opener); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QList<QPixmap> m_pictures;
    QString m_urlString;
    std::function<bool(const QUrl&)> m_urlOpener;
};
