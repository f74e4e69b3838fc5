#pragma once

#include "Platform/Foundation/Binding.h"
#include "Platform/Foundation/Result.h"

#include <QString>
#include <QVariant>

// A controller that answers the rest of a key path as a whole rather than
// property by property: a selection controller whose reads combine the
// selected objects in its own way and whose writes go through the model's
// undoable operations. A Binding whose path reaches such an object (before
// any list) hands it the rest of the path, for reading and for writing.
// Reads never fail: what cannot be read is Binding::Marker::NotApplicable.
class KeyPathController
{
public:
    struct Answer
    {
        Binding::Marker marker = Binding::Marker::None;
        QVariant value;
    };
    virtual ~KeyPathController() = default;
    virtual Answer answerForKeyPath(const QString& keyPath) const = 0;
    virtual Status setAnswerValueForKeyPath(const QVariant& value, const QString& keyPath) = 0;
};
