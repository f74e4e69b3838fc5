/*
 * Keeps a table from class name to maker function behind a single Qt accessibility factory, and
 * implements controls whose painted parts appear as child interfaces. The control makes its parts
 * on demand and registers them with Qt, keeping only their ids. A part finds its control through a
 * guarded pointer and asks it whether its index still exists.
 */
#include "Sources/Controls/ControlAccessibleParts.h"

#include "Sources/Controls/ControlAccessibility.h"

#include <QHash>
#include <QWidget>

namespace {

QHash<QString, AccessibleMaker>& makers()
{
    static QHash<QString, AccessibleMaker> table;
    return table;
}

QAccessibleInterface* partsFactory(const QString& className, QObject* object)
{
    // An unknown class name yields a null maker, and the null answer lets Qt try other factories.
    const AccessibleMaker make = makers().value(className);
    return make && object && object->isWidgetType() ? make(static_cast<QWidget*>(object)) : nullptr;
}

} // namespace

void installAccessibleInterface(const QString& className, AccessibleMaker make)
{
    static const bool installed = [] {
        QAccessible::installFactory(partsFactory);
        return true;
    }();
    (void)installed;
    makers().insert(className, make);
}

AccessiblePartsControl::AccessiblePartsControl(QWidget* widget, QAccessible::Role role)
    : QAccessibleWidget(widget, role)
{
}

AccessiblePartsControl::~AccessiblePartsControl()
{
    // Registered parts live in Qt's cache and have no QObject whose end would remove them, so the
    // control deletes them by id.
    for (QAccessible::Id id : m_parts)
        QAccessible::deleteAccessibleInterface(id);
}

QString AccessiblePartsControl::text(QAccessible::Text kind) const
{
    return kind == QAccessible::Name ? ControlAccessibility::nameOf(widget()) : QAccessibleWidget::text(kind);
}

QAccessibleInterface* AccessiblePartsControl::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    // Parts are made in order up to the one asked for, so position and part index agree: asking
    // first for part 3 makes 0, 1, 2 and 3.
    while (int(m_parts.size()) <= index)
        m_parts.push_back(QAccessible::registerAccessibleInterface(makePart(int(m_parts.size()))));
    return QAccessible::accessibleInterface(m_parts[size_t(index)]);
}

int AccessiblePartsControl::indexOfChild(const QAccessibleInterface* child) const
{
    for (size_t i = 0; i < m_parts.size(); ++i) {
        if (QAccessible::accessibleInterface(m_parts[i]) == child)
            return int(i);
    }
    return -1;
}

bool AccessiblePart::isValid() const
{
    if (!m_control)
        return false;
    const QAccessibleInterface* owner = parent();
    // A part outlives a shrinking control: once the count is 3, part 3 is kept but no longer
    // valid.
    return owner && m_index < owner->childCount();
}

QWindow* AccessiblePart::window() const
{
    return m_control ? m_control->window()->windowHandle() : nullptr;
}

QRect AccessiblePart::rect() const
{
    if (!isValid())
        return QRect();
    // Rounds outwards, so a part from 1.2 to 11.7 covers 1 to 12.
    const QRect local = localRect().toAlignedRect();
    return QRect(m_control->mapToGlobal(local.topLeft()), local.size());
}
