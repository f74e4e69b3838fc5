/*
 * Draws a row of tag pictures and opens one shared address when one of them is clicked. The tag
 * list fills the pixmaps, and the size, painting and hit tests follow from them. The address is
 * kept as given and checked again on each press and move. Painting and mouse handling use the same
 * cell frames, so a picture reacts just where it is drawn.
 */
#include "Sources/Window/Content/GXTagImageMatrix.h"

#include "Platform/Graphics/Image.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QPainter>

GXTagImageMatrix::GXTagImageMatrix(QWidget* parent)
    : QWidget(parent), m_urlOpener([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    // Without tracking, moves arrive only while a button is held, and the hand cursor would miss a
    // plain hover.
    setMouseTracking(true);
}

void GXTagImageMatrix::setTagList(const QStringList& names)
{
    m_pictures.clear();
    for (const QString& name : names) {
        const Image image = Image::imageNamed(name);
        // A name without a picture keeps its slot, so cell numbers match list positions.
        m_pictures << (image.isNull() ? QPixmap() : QPixmap::fromImage(image.toQImage()));
    }
    updateGeometry();
    resize(sizeHint());
    update();
}

void GXTagImageMatrix::setURLString(const QString& url)
{
    m_urlString = url;
    unsetCursor();
}

bool GXTagImageMatrix::cellHasPicture(int cell) const
{
    return cell >= 0 && cell < m_pictures.size() && !m_pictures.at(cell).isNull();
}

QRect GXTagImageMatrix::cellFrame(int cell) const
{
    // Cells start 21 points apart: cell 2 covers x 42 to 59.
    return QRect(cell * (kTagSize + kTagSpacing), 0, kTagSize, kTagSize);
}

QUrl GXTagImageMatrix::openableUrl() const
{
    const QUrl url(m_urlString.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QUrl();
    return url;
}

QSize GXTagImageMatrix::sizeHint() const
{
    const int count = int(m_pictures.size());
    // Three cells take 3 × 18 + 2 × 3 = 60; without the zero case an empty list would give -3.
    return QSize(count > 0 ? count * kTagSize + (count - 1) * kTagSpacing : 0, kTagSize);
}

void GXTagImageMatrix::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (int cell = 0; cell < m_pictures.size(); ++cell)
        if (cellHasPicture(cell))
            painter.drawPixmap(cellFrame(cell), m_pictures.at(cell));
}

void GXTagImageMatrix::mousePressEvent(QMouseEvent* event)
{
    const QUrl url = openableUrl();
    if (event->button() != Qt::LeftButton || !url.isValid())
        return;
    for (int cell = 0; cell < m_pictures.size(); ++cell)
        if (cellHasPicture(cell) && cellFrame(cell).contains(event->position().toPoint())) {
            m_urlOpener(url);
            return;
        }
}

void GXTagImageMatrix::mouseMoveEvent(QMouseEvent* event)
{
    bool overPicture = false;
    if (openableUrl().isValid())
        for (int cell = 0; cell < m_pictures.size(); ++cell)
            overPicture |= cellHasPicture(cell) && cellFrame(cell).contains(event->position().toPoint());
    if (overPicture)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}
