/*
 * Joins the button behaviour of Qt to a cell that does the drawing. The cell reads the picture's
 * name back through the "imageName" property, so that property name must stay as it is. Each
 * setter only stores its value and asks for a repaint.
 */
#include "Sources/Controls/GXFlatButton.h"

#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/ControlSkin.h"

#include <QPainter>

GXFlatButton::GXFlatButton(QWidget* parent)
    : QAbstractButton(parent)
{
    ControlAccessibility::install();
    setFocusPolicy(Qt::StrongFocus);
    // QAbstractButton emits toggled only when the checked state changes, so a plain click on an
    // uncheckable button gives no valueChanged.
    connect(this, &QAbstractButton::toggled, this, &GXFlatButton::valueChanged);
}

void GXFlatButton::setImageName(const QString& name)
{
    m_imageName = name;
    update();
}

void GXFlatButton::setSharpInversed(bool inversed)
{
    m_cell.sharpInversed = inversed;
    update();
}

QSize GXFlatButton::sizeHint() const
{
    return QSize(32, 32);
}

void GXFlatButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_cell.draw(painter, QRectF(rect()), *this);
    // Drawn last so that the ring lies over the picture, one point inside the edge.
    if (hasFocus())
        ControlSkin::drawFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1));
}

void GXFlatButton::keyPressEvent(QKeyEvent* event)
{
    if (!ControlAdditions::clickOnReturn(*this, *event))
        QAbstractButton::keyPressEvent(event);
}
