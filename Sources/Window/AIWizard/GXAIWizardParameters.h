#pragma once

#include "Platform/Foundation/KeyPathController.h"
#include "Platform/Foundation/KeyValue.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class GXAIPropertyStorage;

// What the AI wizard's parameter controls are bound to. "aiProperties.<key>"
// reads the user document's parameter set; a write goes through the set's
// undoable key-path write, so each edit made with a control is one step of
// the wizard's undo and marks the set changed. The sampling steps are kept
// to whole numbers from 1 to 50 on the way in. The set is exchanged when the
// wizard opens on a document; the bindings follow it.
class GXAIWizardParameterSource : public QObject, public KeyPathController
{
    Q_OBJECT
    Q_PROPERTY(QObject* aiProperties READ aiProperties NOTIFY aiPropertiesChanged)

public:
    explicit GXAIWizardParameterSource(QObject* parent = nullptr);
    ~GXAIWizardParameterSource() override;

    QObject* aiProperties() const;
    GXAIPropertyStorage* parameterSet() const;
    void setParameterSet(GXAIPropertyStorage* set);

    // The value a key takes when a control writes `value` (the steps
    // clamped and cut); others unchanged.
    static QVariant acceptedValue(const QString& key, const QVariant& value);

    Answer answerForKeyPath(const QString& keyPath) const override;
    Status setAnswerValueForKeyPath(const QVariant& value, const QString& keyPath) override;

    // Calls `changed` whenever the value at "aiProperties.<key>" changes,
    // for as long as the source lives.
    void observe(const QString& key, std::function<void()> changed);

signals:
    void aiPropertiesChanged();

private:
    QPointer<QObject> m_set;
    std::vector<KeyValue::Observation> m_observations;
};
