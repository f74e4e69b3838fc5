#pragma once

#include "Platform/Foundation/IndexSet.h"
#include "Platform/Foundation/Result.h"

#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <type_traits>

// The application's additions to arrays: a message sent to every element,
// files with given extensions in a list of folders, the bounds of a set of
// elements, indexes, distinct elements, one key set on parallel elements,
// and filling or inserting into lists.
namespace CollectionAdditions {

// ---- Messages to every element -------------------------------------------------

// One entry per object, in order: what the object answers to the message
// (an invokable method or slot of that name; a property of that name when
// the message takes no argument). With object2 the message takes both
// objects; otherwise object1 alone, or nothing when object1 is empty and
// the object has no one-argument method of that name. Objects that do not
// answer the message (logged), null objects, void methods and null object
// results give an empty QVariant, the null object.
// A null message throws std::invalid_argument("aSelector cannot be NULL.").
QVariantList resultsOfMakeObjectsPerformSelector(const QList<QObject*>& objects, const char* selector,
                                                 const QVariant& object1 = QVariant(),
                                                 const QVariant& object2 = QVariant());
template <class T, class = std::enable_if_t<std::is_base_of_v<QObject, T> && !std::is_same_v<T, QObject>>>
QVariantList resultsOfMakeObjectsPerformSelector(const QList<T*>& objects, const char* selector,
                                                 const QVariant& object1 = QVariant(),
                                                 const QVariant& object2 = QVariant())
{
    return resultsOfMakeObjectsPerformSelector(QList<QObject*>(objects.begin(), objects.end()), selector,
                                               object1, object2);
}

// ---- Files ---------------------------------------------------------------------------

// The paths of the list whose extension is one of the extensions (exact
// case), then for every folder of the list, in order, the matching entries
// of the folder (all sub-paths at any depth, each folder's entries in name
// order, when readSubfolders) as full paths. Entries whose file name begins
// with excludePrefix (when not empty) are left out of the folders' entries.
// Empty for an empty list; folders that cannot be read add nothing.
QStringList listFilesWithExtensions(const QStringList& paths, const QStringList& extensions,
                                    bool readSubfolders);
QStringList listFilesWithExtensions(const QStringList& paths, const QStringList& extensions,
                                    const QString& excludePrefix, bool readSubfolders);

// Replaces the list with the names of the folder's entries (files and
// folders, in name order) that end with "." + extension (exact case; a
// leading "." of the argument is not doubled) and do not begin with ".".
// False, with the list unchanged, when the folder cannot be listed.
bool readFilesFromFolder(QStringList& names, const QString& folder, const QString& extension);

// ---- Geometry ----------------------------------------------------------------------------

// From (smallest minX, smallest minY) to (largest maxX, largest maxY) of the
// elements: rectangles (QRectF, QRect) or objects with the properties minX,
// minY, maxX and maxY. Elements that are neither are left out. The zero
// rectangle when nothing is left.
QRectF unionBounds(const QVariantList& elements);

// ---- Indexes and distinct elements ---------------------------------------------------------

// For every object of `objects` that the list contains, the index of its
// first equal element in the list.
template <class T>
IndexSet indexesOfObjects(const QList<T>& list, const QList<T>& objects)
{
    IndexSet indexes;
    for (const T& object : objects) {
        const qsizetype index = list.indexOf(object);
        if (index >= 0)
            indexes.insert(index);
    }
    return indexes;
}

// The distinct elements (by equality), in the order of their first
// appearance.
template <class T>
QList<T> arrayWithDistinctObjects(const QList<T>& list)
{
    QList<T> distinct;
    for (const T& element : list) {
        if (!distinct.contains(element))
            distinct.append(element);
    }
    return distinct;
}

template <class T>
qsizetype numberOfDistinctObjects(const QList<T>& list)
{
    return arrayWithDistinctObjects(list).size();
}

// Exactly one distinct element (false for an empty list).
template <class T>
bool isAllObjectsIdentical(const QList<T>& list)
{
    return numberOfDistinctObjects(list) == 1;
}

// ---- Setting values --------------------------------------------------------------------------

// Sets the key of object i to value i (key-value coding), skipping objects
// whose current value is that very object. Lists of different counts set
// nothing and fail ("different counts in arrays"); so does the first value
// that cannot be set, after the values before it were set.
Status setValueArray(const QList<QObject*>& objects, const QVariantList& values, const QString& key);

// 0: a list read as a number.
int intValue(const QVariantList& list);

// Inserts the objects at the index, in their order. False, with the list
// unchanged, for an index outside 0 … size.
template <class T>
bool insertObjects(QList<T>& list, const QList<T>& objects, qsizetype index)
{
    if (index < 0 || index > list.size())
        return false;
    // The last first, each at the index: the objects keep their order.
    const QList<T> inserted = objects; // `objects` may be `list` itself
    for (qsizetype i = inserted.size() - 1; i >= 0; --i)
        list.insert(index, inserted[i]);
    return true;
}

} // namespace CollectionAdditions
