/*
 * A QObject whose properties cover the kinds a key path can step through: plain values, a typed
 * and an untyped object link, a map, three list types, a constant and a property without a signal.
 * A setter with a signal stores first and emits afterwards, so a slot that reads the property back
 * sees the new value. Setters for number, title, the two links and the settings stay silent when
 * nothing changes; the list setters have no such check.
 */
#pragma once

// Small model objects for the key-value, binding and notification tests: one
// class with a property of every kind a key path can meet.

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class KvTestNode : public QObject
{
    Q_OBJECT
    Q_PROPERTY(double number READ number WRITE setNumber NOTIFY numberChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(KvTestNode* child READ child WRITE setChild NOTIFY childChanged)
    Q_PROPERTY(QObject* plainChild READ plainChild WRITE setPlainChild NOTIFY plainChildChanged)
    Q_PROPERTY(QVariantMap settings READ settings WRITE setSettings NOTIFY settingsChanged)
    Q_PROPERTY(QObjectList selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(QVariantList variantSelection READ variantSelection WRITE setVariantSelection NOTIFY
                   variantSelectionChanged)
    Q_PROPERTY(QList<KvTestNode*> typedSelection READ typedSelection WRITE setTypedSelection NOTIFY
                   typedSelectionChanged)
    Q_PROPERTY(int fixed READ fixed CONSTANT)
    Q_PROPERTY(int unannounced READ unannounced WRITE setUnannounced)

public:
    // The starting number goes straight into the member, so construction emits no numberChanged.
    explicit KvTestNode(double number = 0, QObject* parent = nullptr) : QObject(parent), m_number(number) {}

    double number() const { return m_number; }
    void setNumber(double number)
    {
        // Exact comparison: writing 2.0 over 2.0 emits nothing, which also stops a two-way binding
        // from echoing for ever. NaN differs from itself and would be announced on each write.
        if (number == m_number)
            return;
        m_number = number;
        emit numberChanged();
    }

    QString title() const { return m_title; }
    void setTitle(const QString& title)
    {
        if (title == m_title)
            return;
        m_title = title;
        emit titleChanged();
    }

    KvTestNode* child() const { return m_child; }
    void setChild(KvTestNode* child)
    {
        if (child == m_child)
            return;
        // Links without reparenting; who owns the child is unaffected.
        m_child = child;
        emit childChanged();
    }

    QObject* plainChild() const { return m_plainChild; }
    void setPlainChild(QObject* child)
    {
        if (child == m_plainChild)
            return;
        m_plainChild = child;
        emit plainChildChanged();
    }

    QVariantMap settings() const { return m_settings; }
    void setSettings(const QVariantMap& settings)
    {
        if (settings == m_settings)
            return;
        m_settings = settings;
        // Counts the writes that changed the map, since equal ones returned above. It goes up
        // before the signal, so a slot already sees the new count.
        ++settingsWrites;
        emit settingsChanged();
    }

    QObjectList selection() const { return m_selection; }
    void setSelection(const QObjectList& selection)
    {
        // No equality check: assigning the same list again still emits.
        m_selection = selection;
        emit selectionChanged();
    }

    QVariantList variantSelection() const { return m_variantSelection; }
    void setVariantSelection(const QVariantList& selection)
    {
        m_variantSelection = selection;
        emit variantSelectionChanged();
    }

    QList<KvTestNode*> typedSelection() const { return m_typedSelection; }
    void setTypedSelection(const QList<KvTestNode*>& selection)
    {
        m_typedSelection = selection;
        emit typedSelectionChanged();
    }

    int fixed() const { return 7; }

    int unannounced() const { return m_unannounced; }
    // Changes the value silently; an observer learns of it by reading the property again.
    void setUnannounced(int value) { m_unannounced = value; }

    int settingsWrites = 0;

signals:
    void numberChanged();
    void titleChanged();
    void childChanged();
    void plainChildChanged();
    void settingsChanged();
    void selectionChanged();
    void variantSelectionChanged();
    void typedSelectionChanged();

private:
    double m_number = 0;
    QString m_title;
    // Guarded, as the model's own links are: a child that dies reads as null.
    QPointer<KvTestNode> m_child;
    QPointer<QObject> m_plainChild;
    QVariantMap m_settings;
    // Plain pointers, not cleared when an object dies, so listed objects must outlive their place
    // in the list. The same holds for m_typedSelection.
    QObjectList m_selection;
    QVariantList m_variantSelection;
    QList<KvTestNode*> m_typedSelection;
    int m_unannounced = 0;
};
