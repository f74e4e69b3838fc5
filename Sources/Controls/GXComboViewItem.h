#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class QObject;
class QWidget;

// The description of one inspector section that a caller hands to the
// accordion: a dictionary of "identifier", "collectionView" (the content
// pane), "title", "checkButton", "effectPreview" and, when there is one,
// "target", plus the switch's action and the headerless flag. Callers may
// keep keys of their own in it; the accordion ignores them.
class GXComboViewItem
{
public:
    GXComboViewItem() = default;
    explicit GXComboViewItem(const QVariantMap& dictionary) : m_dictionary(dictionary) {}

    static GXComboViewItem comboViewItemWithIdentifier(const QString& identifier, QWidget* view, const QString& title,
                                                       bool checkButton, bool effectPreview, QObject* target);

    QVariant objectForKey(const QString& key) const { return m_dictionary.value(key); }
    void setObjectForKey(const QVariant& value, const QString& key) { m_dictionary.insert(key, value); }
    const QVariantMap& dictionary() const { return m_dictionary; }

    // The switch's action: a method name of the target ("fillMode:"); empty
    // when the switch sends nothing.
    QByteArray action() const { return m_action; }
    void setAction(const QByteArray& action) { m_action = action; }
    bool plainView() const { return m_plainView; }
    void setPlainView(bool plain) { m_plainView = plain; }

    QString identifier() const;
    QString title() const;
    QWidget* view() const;
    QObject* target() const;
    bool hasCheckButton() const;
    bool hasEffectPreview() const;

private:
    QVariantMap m_dictionary;
    QByteArray m_action;
    bool m_plainView = false;
};
