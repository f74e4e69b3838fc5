#pragma once

#include "Platform/Foundation/KeyValue.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

// The observable parameters of one post effect of a layer, and the container
// that maps each post effect's identifier to its own dictionary.
//
// Every key is an entry: there are no fixed properties besides the trigger.
// Key-value coding reaches the entries (KeyValueContainer), so inspector
// paths such as "dataProvider2D.postEffect.<identifier>.inputScale" read and
// write through a container and then an effect's dictionary.
//
// A write by setValue() announces the key (valueChanged(key), which key-value
// observers of that key hear), keeps the two forms of the texture offset in
// step ("Pan" as a point, "inputX_Pan" / "inputY_Pan" as text with one
// decimal) and then flips updateTrigger, so that one observation covers every
// key. Bulk sets and direct edits of dictionary() announce nothing.
//
// Main-thread state: background renders only read, never during a write.
class GXPropertyDict : public QObject, public KeyValueContainer
{
    Q_OBJECT
    Q_PROPERTY(bool updateTrigger READ updateTrigger WRITE setUpdateTrigger NOTIFY updateTriggerChanged)

public:
    static inline const QString key_visible = QStringLiteral("Visible");
    static inline const QString key_pan = QStringLiteral("Pan");
    static inline const QString key_inputXPan = QStringLiteral("inputX_Pan");
    static inline const QString key_inputYPan = QStringLiteral("inputY_Pan");
    static inline const QString key_inputTextureDataRef = QStringLiteral("inputTexture_dataRef");
    // What older data called the texture reference.
    static inline const QString key_inputMaskDataRef = QStringLiteral("inputMask_dataRef");
    static inline const QString key_updateTrigger = QStringLiteral("updateTrigger");

    explicit GXPropertyDict(QObject* parent = nullptr);
    explicit GXPropertyDict(const QVariantMap& dictionary, QObject* parent = nullptr);
    ~GXPropertyDict() override;

    // A new dictionary sharing this one's entries; its trigger starts false.
    std::unique_ptr<GXPropertyDict> copy() const;

    // The entry, or nothing. "updateTrigger" too is looked up among the entries.
    QVariant value(const QString& key) const;
    // Nothing for the value or the key is ignored.
    void setValue(const QString& key, const QVariant& value);
    // No announcement, no trigger flip.
    void removeObjectForKey(const QString& key);

    // Copies numbers, strings and geometry values (points, sizes, rects)
    // without any announcement and without pairing the pan forms; the legacy
    // "inputMask_dataRef" is stored as "inputTexture_dataRef"; other values
    // are skipped.
    void setValuesWithoutBindingsForKeysWithDictionary(const QVariantMap& dictionary);
    // The entries of the listed keys that exist.
    QVariantMap dictionaryForKeys(const QStringList& keys) const;
    // The live entries; changes made through it announce nothing.
    QVariantMap& dictionary() { return m_mutDict; }
    const QVariantMap& dictionary() const { return m_mutDict; }
    // Replaces every entry; no announcement, no trigger flip.
    void setDictionary(const QVariantMap& dictionary);
    bool isEmpty() const { return m_mutDict.isEmpty(); }

    bool updateTrigger() const { return m_updateTrigger; }
    void setUpdateTrigger(bool trigger);

    // Key-value coding of the entries.
    QVariant valueForContainerKey(const QString& key) const override { return value(key); }
    void setValueForContainerKey(const QString& key, const QVariant& value) override { setValue(key, value); }
    QMetaObject::Connection observeContainerKey(const QString& key, QObject* context,
                                                std::function<void()> changed) override;

    // The float value of an entry as the pan pairing reads it: numbers and
    // the leading number of a string; anything else is 0.
    static double floatValue(const QVariant& value);
    // "%.1f" in the C locale.
    static QString panText(double value);

signals:
    // After the entry of `key` was stored by setValue().
    void valueChanged(const QString& key);
    void updateTriggerChanged(bool updateTrigger);

private:
    void store(const QString& key, const QVariant& value);

    QVariantMap m_mutDict;
    bool m_updateTrigger = false;
};

