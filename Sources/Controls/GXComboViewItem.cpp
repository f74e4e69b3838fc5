/*
 * Packs the description of a section into a variant dictionary and reads it back through typed
 * getters. The factory and the getters share only the key strings, so a key must be spelled alike
 * on both sides. A missing key reads as an empty string, false or null. The factory leaves the
 * action empty and the plain flag false; callers set those on the returned item.
 */
#include "Sources/Controls/GXComboViewItem.h"

#include <QWidget>

GXComboViewItem GXComboViewItem::comboViewItemWithIdentifier(const QString& identifier, QWidget* view,
                                                             const QString& title, bool checkButton,
                                                             bool effectPreview, QObject* target)
{
    QVariantMap dictionary{
        {QStringLiteral("identifier"), identifier},
        {QStringLiteral("collectionView"), QVariant::fromValue(static_cast<QObject*>(view))},
        {QStringLiteral("title"), title},
        {QStringLiteral("checkButton"), checkButton},
        {QStringLiteral("effectPreview"), effectPreview},
    };
    // A section without a receiver has no "target" key at all, so that
    // readers can tell "none" from a receiver that has gone.
    if (target)
        dictionary.insert(QStringLiteral("target"), QVariant::fromValue(target));
    return GXComboViewItem(dictionary);
}

QString GXComboViewItem::identifier() const { return m_dictionary.value(QStringLiteral("identifier")).toString(); }

QString GXComboViewItem::title() const { return m_dictionary.value(QStringLiteral("title")).toString(); }

QWidget* GXComboViewItem::view() const
{
    // The pane is stored as a QObject pointer, so it is read back as one and then cast; an object
    // that is not a widget gives null.
    return qobject_cast<QWidget*>(m_dictionary.value(QStringLiteral("collectionView")).value<QObject*>());
}

QObject* GXComboViewItem::target() const { return m_dictionary.value(QStringLiteral("target")).value<QObject*>(); }

bool GXComboViewItem::hasCheckButton() const { return m_dictionary.value(QStringLiteral("checkButton")).toBool(); }

bool GXComboViewItem::hasEffectPreview() const
{
    return m_dictionary.value(QStringLiteral("effectPreview")).toBool();
}
