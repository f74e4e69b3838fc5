#pragma once

#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/Result.h"
#include "Platform/Foundation/UndoManager.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <memory>

class ValueTransformer;

// Ties one property of a control (a widget's "value", "checked", "text" …,
// announced by its NOTIFY signal) to a key path on a controller object,
// optionally through a value transformer named in the registry.
//
// Reading (model -> control): when the path runs through a list of objects
// (a "selection" property holding QList<QObject*> or a QVariantList of
// objects), the rest of the path is read from every element. Equal values
// give that value; differing values give Marker::MultipleValues, and an empty
// list Marker::NoSelection. The control then shows the matching placeholder
// when one is set; without one it shows the first element's value for
// multiple values and is left as it is for no selection. A path that cannot
// be read gives Marker::NotApplicable and leaves the control alone.
//
// Writing (control -> model): the control's new value, reverse-transformed,
// is written to the end of the path, to every element when the path runs
// through a list, inside ONE undo group of the undo manager (when one is
// given), named with the action name. With registersUndo the binding also
// registers, per written object, the inverse that puts the old value back;
// leave it off when the model's setters register their own.
//
// A control that tracks a press (a slider's drag) may announce the gesture
// with the signals gestureStarted() and gestureEnded(): between them the
// binding keeps one undo group open, so the model follows every step and the
// whole drag is one undo step.
//
// The binding keeps the control in step by observing the path. It belongs to
// the control (its parent) unless another parent is given; deleting it
// unbinds.
class Binding : public QObject
{
    Q_OBJECT

public:
    enum class Marker { None, MultipleValues, NoSelection, NotApplicable };
    Q_ENUM(Marker)

    struct Options
    {
        // A registered transformer name or a known transformer class name.
        QString valueTransformerName;
        UndoManager* undoManager = nullptr;
        QString actionName;
        bool registersUndo = false;
        QVariant multipleValuesPlaceholder;
        QVariant noSelectionPlaceholder;
        // Several conditions that must all hold: the conjoined bindings of one
        // control property (each a child of the control) show the AND of
        // their values as booleans; a condition that cannot be read, or reads
        // no selection, counts as false. One way: such bindings never write.
        bool conjoined = false;
    };

    Binding(QObject* control, const QByteArray& controlProperty, QObject* controller, const QString& keyPath,
            Options options, QObject* parent = nullptr);
    Binding(QObject* control, const QByteArray& controlProperty, QObject* controller, const QString& keyPath);
    ~Binding() override;

    QObject* control() const;
    QByteArray controlProperty() const { return m_controlProperty; }
    QObject* controller() const;
    QString keyPath() const;

    Marker marker() const;
    // The model's value as the control sees it (transformed): the common
    // value, or the first element's when the elements differ; empty for no
    // selection or when the path cannot be read.
    QVariant value() const;
    // Whether writes reach the model: false with a transformer that does not
    // reverse, or one that was named but is not known.
    bool isWritable() const;

    // Reads the model again and updates the control (normally automatic).
    void refresh();
    // Writes a control-side value to the model as the control would.
    Status setValue(const QVariant& controlValue);
    // Writes the control's current value to the model (normally automatic,
    // through the control's NOTIFY signal).
    Status commit();

signals:
    void markerChanged(Binding::Marker marker);

private slots:
    void controlChanged();
    void gestureStarted();
    void gestureEnded();

private:
    struct Reading
    {
        Marker marker = Marker::None;
        QVariant value;
    };
    Reading read() const;
    void updateControl(const Reading& reading);
    Status write(const QVariant& modelValue);

    QPointer<QObject> m_control;
    QByteArray m_controlProperty;
    QPointer<QObject> m_controller;
    QString m_keyPath;
    QStringList m_keys;
    Options m_options;
    QPointer<UndoManager> m_undoManager;
    std::shared_ptr<ValueTransformer> m_transformer;
    bool m_transformerMissing = false;
    KeyValue::Observation m_observation;
    Marker m_marker = Marker::NotApplicable;
    QVariant m_value;
    bool m_updatingControl = false;
    bool m_writing = false;
    bool m_gestureOpen = false;
};
