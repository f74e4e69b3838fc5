/*
 * Builds a fixed row of three picture buttons and leaves the choice to an exclusive QButtonGroup,
 * so the row keeps no selection of its own. A cell's group id is also its column and its tag, so
 * reading, setting and looking up all use one number. When a cell becomes checked, by the user or
 * by code, the group reports it and the row passes it on as selectedTagChanged.
 */
#include "Sources/Controls/GXRadioButtons.h"

#include "Sources/Controls/ControlAccessibility.h"
#include "Sources/Controls/ControlAdditions.h"
#include "Sources/Controls/ControlSkin.h"
#include "Sources/Foundation/GXToolBox.h"

#include <QButtonGroup>
#include <QEvent>
#include <QPainter>

GXRadioButtonCell::GXRadioButtonCell(const QString& imageName, QWidget* parent)
    : QAbstractButton(parent), m_imageName(imageName)
{
    ControlAccessibility::install();
    setCheckable(true);
    // The excluding is done by the group that the row puts the cell in.
    setAutoExclusive(false);
    setFocusPolicy(Qt::StrongFocus);
}

QString GXRadioButtonCell::shownImageName() const
{
    return isChecked() ? m_imageName + QStringLiteral("_on") : m_imageName;
}

QSize GXRadioButtonCell::sizeHint() const
{
    return QSize(GXRadioButtons::cellWidth, GXRadioButtons::cellHeight);
}

void GXRadioButtonCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const qreal ratio = ControlSkin::devicePixelRatio(painter);
    const QImage picture = ControlSkin::picture(shownImageName(), ratio);
    // Without a picture the cell stays blank, but the focus ring below is still drawn.
    if (!picture.isNull())
        painter.drawImage(ControlSkin::centerScanRect(
                              GXToolBox::fitRectForSize(ControlSkin::pointSize(picture), QRectF(rect()), false), ratio),
                          picture);
    if (hasFocus())
        ControlSkin::drawFocusRing(painter, QRectF(rect()).adjusted(1, 1, -1, -1));
}

GXRadioButtons::GXRadioButtons(QWidget* parent)
    : QWidget(parent), m_group(new QButtonGroup(this))
{
    // No empty choice.
    m_group->setExclusive(true);
    const struct
    {
        const char* image;
        const char* tip;
    } cells[] = {{"GX_fill_1", "Shapes"}, {"GX_fill_2", "Icons"}, {"GX_fill_3", "Finder"}};
    int tag = 0;
    for (const auto& c : cells) {
        auto* cell = new GXRadioButtonCell(QString::fromLatin1(c.image), this);
        cell->setToolTip(ControlSkin::localized(QString::fromLatin1(c.tip)));
        cell->setAccessibleName(cell->toolTip());
        cell->setGeometry(tag * cellWidth, 0, cellWidth, cellHeight);
        ControlAdditions::setTag(cell, tag);
        m_group->addButton(cell, tag);
        ++tag;
    }
    // Chosen before the connection below is made, so building the row emits no selectedTagChanged.
    cellAt(0)->setChecked(true);
    setFixedSize(3 * cellWidth, cellHeight);
    // A change toggles two ids; going from 0 to 2 reports 0 off and 2 on, and only the 2 is passed
    // on.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on)
            emit selectedTagChanged(id);
    });
}

GXRadioButtonCell* GXRadioButtons::cellAt(int column) const
{
    return qobject_cast<GXRadioButtonCell*>(m_group->button(column));
}

int GXRadioButtons::selectedTag() const
{
    return m_group->checkedId();
}

void GXRadioButtons::selectTag(int tag)
{
    // An unknown tag finds no cell and leaves the choice as it is.
    if (GXRadioButtonCell* cell = cellAt(tag))
        cell->setChecked(true);
}

bool GXRadioButtons::event(QEvent* event)
{
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        update();
    return QWidget::event(event);
}
