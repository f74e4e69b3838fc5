#include "Platform/Foundation/Binding.h"

#include "Platform/Foundation/FoundationLogging.h"
#include "Platform/Foundation/KeyPathController.h"
#include "Platform/Foundation/ValueTransformer.h"

#include <QLoggingCategory>
#include <QMetaMethod>
#include <QMetaProperty>

namespace {

// Sets one model value and registers, with the object as target, the closure
// that puts the old value back. The closure sets through this same function,
// so undoing registers the redo and redoing the undo again.
Status setRegisteringUndo(UndoManager* undoManager, QObject* object, const QString& keyPath, const QVariant& value)
{
    Result<QVariant> old = KeyValue::valueForKeyPath(object, keyPath);
    if (!old)
        return Status::failure(old.error());
    QPointer<UndoManager> manager(undoManager);
    QPointer<QObject> target(object);
    undoManager->registerUndoWithTarget(object, [manager, target, keyPath, previous = *old] {
        if (manager && target)
            setRegisteringUndo(manager, target, keyPath, previous);
    });
    return KeyValue::setValueForKeyPath(object, keyPath, value);
}

} // namespace

Binding::Binding(QObject* control, const QByteArray& controlProperty, QObject* controller, const QString& keyPath,
                 Options options, QObject* parent)
    : QObject(parent ? parent : control),
      m_control(control),
      m_controlProperty(controlProperty),
      m_controller(controller),
      m_keyPath(keyPath),
      m_keys(keyPath.split(QLatin1Char('.'))),
      m_options(std::move(options)),
      m_undoManager(m_options.undoManager)
{
    if (!m_options.valueTransformerName.isEmpty()) {
        m_transformer = ValueTransformer::valueTransformerForName(m_options.valueTransformerName);
        // Showing or writing untransformed values would put the wrong units on
        // one side or the other; the binding stays idle instead.
        m_transformerMissing = !m_transformer;
        if (m_transformerMissing)
            qCWarning(lcFoundation) << "binding to" << keyPath << "names an unknown value transformer"
                                 << m_options.valueTransformerName;
    }

    if (control) {
        const QMetaObject* meta = control->metaObject();
        const int index = meta->indexOfProperty(controlProperty.constData());
        if (index < 0) {
            qCWarning(lcFoundation) << "control" << meta->className() << "has no property" << controlProperty;
        } else {
            const QMetaProperty property = meta->property(index);
            if (property.hasNotifySignal()) {
                const QMetaMethod slot = staticMetaObject.method(staticMetaObject.indexOfSlot("controlChanged()"));
                connect(control, property.notifySignal(), this, slot);
            }
        }
        // Found by name, so that this layer needs no widget header.
        const int started = meta->indexOfSignal("gestureStarted()");
        const int ended = meta->indexOfSignal("gestureEnded()");
        if (started >= 0 && ended >= 0) {
            connect(control, meta->method(started), this,
                    staticMetaObject.method(staticMetaObject.indexOfSlot("gestureStarted()")));
            connect(control, meta->method(ended), this,
                    staticMetaObject.method(staticMetaObject.indexOfSlot("gestureEnded()")));
        }
    }

    if (controller) {
        // The observation simply ends with the controller; the marker should
        // still say that there is nothing to show any more. A widget announces
        // its end from its own destructor, when its subclass is gone but a
        // guarded pointer still holds it: the controller is let go first.
        connect(controller, &QObject::destroyed, this, [this] {
            m_controller = nullptr;
            refresh();
        });
        m_observation = KeyValue::observe(controller, keyPath, [this](const QVariant&) {
            // Our own write is followed by one refresh at its end, not by one
            // per written object.
            if (!m_writing)
                refresh();
        });
    }
    refresh();
}

Binding::Binding(QObject* control, const QByteArray& controlProperty, QObject* controller, const QString& keyPath)
    : Binding(control, controlProperty, controller, keyPath, Options())
{
}

Binding::~Binding()
{
    // A gesture cut short (the control deleted mid-drag) must not leave the
    // history with a group that never closes.
    gestureEnded();
}

void Binding::gestureStarted()
{
    if (m_gestureOpen || !m_undoManager)
        return;
    m_undoManager->beginUndoGrouping();
    m_gestureOpen = true;
}

void Binding::gestureEnded()
{
    if (!m_gestureOpen)
        return;
    m_gestureOpen = false;
    if (m_undoManager) {
        if (!m_options.actionName.isEmpty())
            m_undoManager->setActionName(m_options.actionName);
        m_undoManager->endUndoGrouping();
    }
}

QObject* Binding::control() const
{
    return m_control;
}

QObject* Binding::controller() const
{
    return m_controller;
}

QString Binding::keyPath() const
{
    return m_keyPath;
}

Binding::Marker Binding::marker() const
{
    return m_marker;
}

QVariant Binding::value() const
{
    return m_value;
}

bool Binding::isWritable() const
{
    if (m_transformerMissing || m_options.conjoined)
        return false;
    return !m_transformer || m_transformer->allowsReverseTransformation();
}

Binding::Reading Binding::read() const
{
    Reading reading;
    if (!m_controller || m_transformerMissing) {
        reading.marker = Marker::NotApplicable;
        return reading;
    }
    // Walk key by key until a list of objects: from there the rest of the
    // path is read from each element.
    QVariant current = QVariant::fromValue(m_controller.data());
    qsizetype index = 0;
    for (; index < m_keys.size(); ++index) {
        if (KeyValue::isList(current))
            break;
        // A controller that answers paths itself reads the rest of this one.
        const auto* answering = dynamic_cast<const KeyPathController*>(KeyValue::objectFromValue(current));
        if (answering) {
            const KeyPathController::Answer answer =
                answering->answerForKeyPath(m_keys.mid(index).join(QLatin1Char('.')));
            reading.marker = answer.marker;
            if (answer.marker == Marker::None || answer.marker == Marker::MultipleValues)
                reading.value = m_transformer ? m_transformer->transformedValue(answer.value) : answer.value;
            return reading;
        }
        Result<QVariant> next = KeyValue::valueForKeyPath(current, m_keys[index]);
        if (!next) {
            reading.marker = Marker::NotApplicable;
            return reading;
        }
        current = std::move(next).value();
    }

    QVariant modelValue;
    if (index == m_keys.size()) {
        modelValue = current;
    } else {
        const QVariantList elements = KeyValue::listElements(current);
        if (elements.isEmpty()) {
            reading.marker = Marker::NoSelection;
            return reading;
        }
        const QString rest = m_keys.mid(index).join(QLatin1Char('.'));
        bool first = true;
        for (const QVariant& element : elements) {
            Result<QVariant> value = KeyValue::valueForKeyPath(element, rest);
            if (!value) {
                reading.marker = Marker::NotApplicable;
                return reading;
            }
            if (first) {
                modelValue = *value;
                first = false;
            } else if (*value != modelValue) {
                reading.marker = Marker::MultipleValues;
            }
        }
    }
    reading.value = m_transformer ? m_transformer->transformedValue(modelValue) : modelValue;
    return reading;
}

void Binding::refresh()
{
    updateControl(read());
}

void Binding::updateControl(const Reading& reading)
{
    m_value = reading.value;
    const bool markerChanged = reading.marker != m_marker;
    m_marker = reading.marker;

    QVariant shown;
    bool show = false;
    switch (reading.marker) {
    case Marker::None:
        shown = reading.value;
        show = true;
        break;
    case Marker::MultipleValues:
        show = true;
        shown = m_options.multipleValuesPlaceholder.isValid() ? m_options.multipleValuesPlaceholder : reading.value;
        break;
    case Marker::NoSelection:
        show = m_options.noSelectionPlaceholder.isValid();
        shown = m_options.noSelectionPlaceholder;
        break;
    case Marker::NotApplicable:
        break;
    }
    if (m_options.conjoined && m_control) {
        bool all = show && shown.toBool();
        for (Binding* other : m_control->findChildren<Binding*>(Qt::FindDirectChildrenOnly))
            if (all && other != this && other->m_options.conjoined && other->m_controlProperty == m_controlProperty)
                all = other->m_marker != Marker::NotApplicable && other->m_marker != Marker::NoSelection
                      && other->m_value.toBool();
        shown = all;
        show = true;
    }
    if (show && m_control) {
        // The control's change signal from this update must not come back as
        // an edit.
        const bool wasUpdating = m_updatingControl;
        m_updatingControl = true;
        m_control->setProperty(m_controlProperty.constData(), shown);
        m_updatingControl = wasUpdating;
    }
    if (markerChanged)
        emit this->markerChanged(m_marker);
}

void Binding::controlChanged()
{
    // A one-way binding simply does not hear the control.
    if (m_updatingControl || m_writing || !isWritable())
        return;
    commit();
}

Status Binding::commit()
{
    if (!m_control)
        return Status::failure(QStringLiteral("the control of the binding to \"%1\" is gone").arg(m_keyPath));
    return setValue(m_control->property(m_controlProperty.constData()));
}

Status Binding::setValue(const QVariant& controlValue)
{
    if (!isWritable()) {
        const QString message = QStringLiteral("the binding to \"%1\" does not write back").arg(m_keyPath);
        qCWarning(lcFoundation).noquote() << message;
        return Status::failure(message);
    }
    const QVariant modelValue = m_transformer ? m_transformer->reverseTransformedValue(controlValue) : controlValue;
    return write(modelValue);
}

Status Binding::write(const QVariant& modelValue)
{
    if (!m_controller)
        return Status::failure(QStringLiteral("the controller of the binding to \"%1\" is gone").arg(m_keyPath));

    // Every object the write reaches, with the rest of the path to set on it:
    // the elements of the first list on the path, or the controller itself.
    std::vector<std::pair<QPointer<QObject>, QString>> targets;
    QPointer<QObject> answeringObject;
    KeyPathController* answering = nullptr;
    QString answeringPath;
    QVariant current = QVariant::fromValue(m_controller.data());
    qsizetype index = 0;
    for (; index < m_keys.size() - 1; ++index) {
        if (KeyValue::isList(current))
            break;
        answeringObject = KeyValue::objectFromValue(current);
        answering = dynamic_cast<KeyPathController*>(answeringObject.data());
        if (answering) {
            answeringPath = m_keys.mid(index).join(QLatin1Char('.'));
            break;
        }
        Result<QVariant> next = KeyValue::valueForKeyPath(current, m_keys[index]);
        if (!next)
            return Status::failure(next.error());
        current = std::move(next).value();
    }
    if (answering) {
        // The controller writes the rest of the path (and names its undo
        // step) itself.
    } else if (KeyValue::isList(current)) {
        const QString rest = m_keys.mid(index).join(QLatin1Char('.'));
        for (const QVariant& element : KeyValue::listElements(current)) {
            if (QObject* object = KeyValue::objectFromValue(element))
                targets.emplace_back(object, rest);
        }
    } else {
        targets.emplace_back(m_controller.data(), m_keyPath);
    }

    UndoManager* undo = m_undoManager.data();
    m_writing = true;
    if (undo)
        undo->beginUndoGrouping();
    Status result = success();
    if (answering && answeringObject)
        result = answering->setAnswerValueForKeyPath(modelValue, answeringPath);
    for (const auto& [object, keyPath] : targets) {
        if (!object)
            continue;
        Status status = (undo && m_options.registersUndo) ? setRegisteringUndo(undo, object, keyPath, modelValue)
                                                          : KeyValue::setValueForKeyPath(object, keyPath, modelValue);
        if (!status && result)
            result = status;
    }
    if (undo) {
        if (!m_options.actionName.isEmpty())
            undo->setActionName(m_options.actionName);
        undo->endUndoGrouping();
    }
    m_writing = false;
    // The model may have adjusted the value (clamped, rounded); show what it
    // holds now.
    refresh();
    return result;
}
