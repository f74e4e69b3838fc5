/*
 * Works on whole lists: sends a message to each object, sets one key on many objects, merges
 * bounds and gathers file names by extension. Messages go through Qt's meta-object system, where a
 * lookup by name and argument count is followed by argument conversion and a direct call. Bounds
 * and key setting rely on key-value access instead. Elements that cannot answer a message or give
 * bounds do not stop the run, whereas setting values ends at the first failure.
 */
#include "Sources/Foundation/CollectionAdditions.h"

#include "Platform/Foundation/FoundationLogging.h"
#include "Platform/Foundation/KeyValue.h"
#include "Platform/Foundation/PathNames.h"
#include "Sources/Foundation/StringAdditions.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QRect>

#include <stdexcept>

namespace CollectionAdditions {

namespace {

using PathNames::lastPathComponent;
using PathNames::pathExtension;

// A result that holds a null object pointer is the null object.
QVariant nullObjectAsEmpty(QVariant value)
{
    // For a pointer type the variant's data is the pointer itself, hence the cast to a pointer to
    // a pointer.
    if (value.metaType().flags().testFlag(QMetaType::PointerToQObject)
        && *static_cast<QObject* const*>(value.constData()) == nullptr)
        return QVariant();
    // A method returning QVariant leaves a variant inside a variant; it is unwrapped until the
    // real value can be tested.
    if (value.metaType() == QMetaType::fromType<QVariant>())
        return nullObjectAsEmpty(value.value<QVariant>());
    return value;
}

// Searches from the highest index down. Inherited methods have the lower indices, so a subclass's
// method wins over one of the same name and argument count in its base. Signals are not matched,
// and no match gives an invalid method.
QMetaMethod findMethod(const QMetaObject* meta, const QByteArray& name, int parameterCount)
{
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod method = meta->method(i);
        if ((method.methodType() == QMetaMethod::Method || method.methodType() == QMetaMethod::Slot)
            && method.parameterCount() == parameterCount && method.name() == name)
            return method;
    }
    return QMetaMethod();
}

// Sends the message to one object: an invokable method or slot taking the
// given arguments, or, for a message without arguments, a property.
QVariant perform(QObject* object, const QByteArray& selector, const QVariant& object1, const QVariant& object2)
{
    if (!object)
        return QVariant();
    const QMetaObject* meta = object->metaObject();
    // The last valid argument decides the count: a valid second one makes it 2 even when the first
    // is invalid, and the first is then passed as a default value of its parameter type.
    const int arity = object2.isValid() ? 2 : (object1.isValid() ? 1 : 0);
    QMetaMethod method = findMethod(meta, selector, arity);
    // Without arguments the order is a method taking none, then a property, then a method taking
    // one argument.
    if (!method.isValid() && arity == 0) {
        const int property = meta->indexOfProperty(selector.constData());
        if (property >= 0)
            return nullObjectAsEmpty(meta->property(property).read(object));
        method = findMethod(meta, selector, 1); // a one-argument message sent with nothing
    }
    if (!method.isValid()) {
        qCWarning(lcFoundation).noquote() << QStringLiteral("%1 does not answer \"%2\" with %3 argument(s)")
                                                  .arg(QString::fromLatin1(meta->className()),
                                                       QString::fromLatin1(selector))
                                                  .arg(arity);
        return QVariant();
    }

    // Arguments converted to the method's parameter types; a QVariant
    // parameter takes the value as it is.
    std::array<QVariant, 2> arguments = {object1, object2};
    std::array<QGenericArgument, 2> generic;
    for (int i = 0; i < method.parameterCount(); ++i) {
        const QMetaType type = method.parameterMetaType(i);
        QVariant& argument = arguments[size_t(i)];
        if (type == QMetaType::fromType<QVariant>()) {
            generic[size_t(i)] = QGenericArgument("QVariant", &argument);
            continue;
        }
        // An invalid argument becomes a default-constructed value of the parameter type; others
        // are converted in place, which is why the loop works on copies.
        if (!argument.isValid())
            argument = QVariant(type);
        else if (!argument.convert(type)) {
            qCWarning(lcFoundation).noquote() << QStringLiteral("\"%1\" cannot take argument %2")
                                                      .arg(QString::fromLatin1(selector))
                                                      .arg(i + 1);
            return QVariant();
        }
        // The generic argument only points to the data, so `arguments` must stay alive and
        // unmodified until the call has returned.
        generic[size_t(i)] = QGenericArgument(type.name(), argument.constData());
    }

    const QMetaType returnType = method.returnMetaType();
    QVariant result;
    QGenericReturnArgument returned;
    if (returnType.isValid() && returnType.id() != QMetaType::Void) {
        // The call writes into existing storage, so a value of the return type has to be
        // constructed beforehand. A void method leaves `result` invalid.
        result = QVariant(returnType);
        returned = QGenericReturnArgument(returnType.name(), result.data());
    }
    // A direct connection runs the method in the calling thread before returning, so the result is
    // complete when it is read below.
    if (!method.invoke(object, Qt::DirectConnection, returned, generic[0], generic[1]))
        return QVariant();
    return nullObjectAsEmpty(result);
}

QStringList folderEntries(const QString& folder, bool readSubfolders)
{
    if (readSubfolders)
        return PathNames::subpathsOfFolder(folder);
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// Rectangles are taken as they are; an object must supply all four edges as numbers, and a single
// failing key means it has no bounds.
std::optional<QRectF> elementBounds(const QVariant& element)
{
    if (element.metaType() == QMetaType::fromType<QRectF>())
        return element.toRectF();
    if (element.metaType() == QMetaType::fromType<QRect>())
        return QRectF(element.toRect());
    const QObject* object = KeyValue::objectFromValue(element);
    if (!object)
        return std::nullopt;
    std::array<double, 4> values{};
    const std::array<const char*, 4> keys = {"minX", "minY", "maxX", "maxY"};
    for (size_t i = 0; i < keys.size(); ++i) {
        const Result<QVariant> value = KeyValue::valueForKey(object, QString::fromLatin1(keys[i]));
        bool isNumber = false;
        values[i] = value ? value->toDouble(&isNumber) : 0.0;
        if (!isNumber)
            return std::nullopt;
    }
    return QRectF(QPointF(values[0], values[1]), QPointF(values[2], values[3]));
}

// Compares identity, not equality. Two values without an object are not the same, because the
// first must be non-null.
bool isSameObject(const QVariant& a, const QVariant& b)
{
    const QObject* objectA = KeyValue::objectFromValue(a);
    return objectA && objectA == KeyValue::objectFromValue(b);
}

} // namespace

// A null object or a failed call still appends an empty value, so result i belongs to object i.
QVariantList resultsOfMakeObjectsPerformSelector(const QList<QObject*>& objects, const char* selector,
                                                 const QVariant& object1, const QVariant& object2)
{
    if (!selector)
        throw std::invalid_argument("aSelector cannot be NULL.");
    const QByteArray name(selector);
    QVariantList results;
    results.reserve(objects.size());
    for (QObject* object : objects)
        results.append(perform(object, name, object1, object2));
    return results;
}

QStringList listFilesWithExtensions(const QStringList& paths, const QStringList& extensions, bool readSubfolders)
{
    return listFilesWithExtensions(paths, extensions, QString(), readSubfolders);
}

// Runs in two passes: matching given paths first, then the contents of those that are folders. A
// folder whose own name matches is therefore both listed and searched. The prefix filters only
// what is found inside folders, and duplicates are not removed.
QStringList listFilesWithExtensions(const QStringList& paths, const QStringList& extensions,
                                    const QString& excludePrefix, bool readSubfolders)
{
    QStringList files;
    for (const QString& path : paths) {
        const QString extension = pathExtension(path);
        if (!extension.isEmpty() && extensions.contains(extension))
            files.append(path);
    }
    for (const QString& folder : paths) {
        if (!StringAdditions::isFolder(folder))
            continue;
        for (const QString& name : folderEntries(folder, readSubfolders)) {
            // Entries from subfolders may carry a relative path, so the prefix is tested on the
            // last component: "_" excludes "sub/_a.txt".
            if (!excludePrefix.isEmpty() && lastPathComponent(name).startsWith(excludePrefix))
                continue;
            const QString extension = pathExtension(name);
            if (!extension.isEmpty() && extensions.contains(extension))
                files.append(StringAdditions::stringAddPrefixAsPathComponent(name, folder));
        }
    }
    return files;
}

bool readFilesFromFolder(QStringList& names, const QString& folder, const QString& extension)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir() || !info.isReadable() || !info.isExecutable())
        return false;
    // "txt" and ".txt" give the same suffix.
    const QString suffix = extension.startsWith(QLatin1Char('.')) ? extension : QLatin1Char('.') + extension;
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // Cleared only after the folder checks, so `names` keeps its contents when the function
    // returns false.
    names.clear();
    for (const QString& entry : entries) {
        if (entry.endsWith(suffix) && !entry.startsWith(QLatin1Char('.')))
            names.append(entry);
    }
    return true;
}

// Merges edges by hand and uses `bounds` only as a mark that an element was found. An element of
// zero size still counts, unlike in QRectF::united, which ignores null rectangles: (0, 0, 2, 2)
// and a point at (5, 5) give (0, 0, 5, 5).
QRectF unionBounds(const QVariantList& elements)
{
    std::optional<QRectF> bounds;
    double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
    for (const QVariant& element : elements) {
        const std::optional<QRectF> rect = elementBounds(element);
        if (!rect)
            continue;
        const double left = rect->x();
        const double bottom = rect->y();
        const double right = rect->x() + rect->width();
        const double top = rect->y() + rect->height();
        if (!bounds) {
            minX = left;
            minY = bottom;
            maxX = right;
            maxY = top;
        } else {
            minX = std::min(minX, left);
            minY = std::min(minY, bottom);
            maxX = std::max(maxX, right);
            maxY = std::max(maxY, top);
        }
        bounds = QRectF();
    }
    if (!bounds)
        return QRectF(0.0, 0.0, 0.0, 0.0);
    return QRectF(minX, minY, maxX - minX, maxY - minY);
}

// The counts are compared before anything is set. A later failure ends the loop, and objects
// handled before it keep their new values.
Status setValueArray(const QList<QObject*>& objects, const QVariantList& values, const QString& key)
{
    if (objects.size() != values.size()) {
        qCWarning(lcFoundation) << "different counts in arrays";
        return Status::failure(QStringLiteral("different counts in arrays"));
    }
    for (qsizetype i = 0; i < objects.size(); ++i) {
        const Result<QVariant> current = KeyValue::valueForKey(objects[i], key);
        // Skips the setter when the key already holds this very object. If the current value
        // cannot be read, setting is still tried.
        if (current && isSameObject(current.value(), values[i]))
            continue;
        const Status set = KeyValue::setValueForKey(objects[i], key, values[i]);
        if (!set)
            return set;
    }
    return success();
}

int intValue(const QVariantList&)
{
    return 0;
}

} // namespace CollectionAdditions
