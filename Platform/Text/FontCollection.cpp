/*
 * Resolves sets of font queries to family names and keeps the list of collections shown in this
 * process. A collection holds only its queries; matchingFamilies compares them with the installed
 * and loaded faces anew on each call, so fonts loaded later are picked up. Showing and hiding
 * change one mutex-guarded list of names and shared pointers, which the two lookup functions read.
 */
#include "Platform/Text/FontCollection.h"

#include "Platform/Text/ApplicationFonts.h"

#include <QMutex>

#include <utility>

namespace {

struct Shown
{
    QMutex mutex;
    // A vector rather than a map, because the names are reported in the order they were first
    // shown.
    std::vector<std::pair<QString, std::shared_ptr<FontCollection>>> collections;
};

Shown& shown()
{
    static Shown instance;
    return instance;
}

} // namespace

std::shared_ptr<FontCollection> FontCollection::withDescriptors(std::vector<FontDescriptor> queryDescriptors)
{
    auto collection = std::make_shared<FontCollection>();
    collection->m_queryDescriptors = std::move(queryDescriptors);
    return collection;
}

void FontCollection::setQueryDescriptors(std::vector<FontDescriptor> queryDescriptors)
{
    m_queryDescriptors = std::move(queryDescriptors);
}

void FontCollection::addQueryDescriptor(const FontDescriptor& descriptor)
{
    m_queryDescriptors.push_back(descriptor);
}

QStringList FontCollection::matchingFamilies() const
{
    QStringList families;
    auto add = [&](const QString& postScriptName, const QString& family) {
        for (const FontDescriptor& query : m_queryDescriptors) {
            // Queries without a name are skipped, or they would match every face that lacks a
            // PostScript name. With the queries "Foo-Bold" and "Foo", family "Foo" matches both
            // but is added once.
            const QString name = query.postScriptName();
            if (!name.isEmpty() && (name == postScriptName || name == family) && !families.contains(family))
                families.append(family);
        }
    };
    for (const FontDescriptor& face : FontDescriptor::installedFonts())
        add(face.postScriptName(), face.family());
    // Faces loaded from files are not among the installed fonts, so they are added separately.
    for (const ApplicationFonts::Face& face : ApplicationFonts::registeredFaces())
        add(face.postScriptName, face.family);
    families.sort(Qt::CaseInsensitive);
    return families;
}

// The list shares the caller's collection instead of copying it, so queries added afterwards also
// show up through shownCollection.
Status FontCollection::showCollection(const std::shared_ptr<FontCollection>& collection, const QString& name,
                                      Visibility visibility)
{
    if (!collection || name.isEmpty())
        return Status::failure(QStringLiteral("A font collection needs a name and a set of fonts."));
    if (visibility != Visibility::Process)
        return Status::failure(QStringLiteral("Font collections cannot be saved for other programs."));
    Shown& state = shown();
    QMutexLocker locker(&state.mutex);
    for (auto& [shownName, shownCollection] : state.collections) {
        if (shownName == name) {
            // Replaced in place, so the name keeps its position: with A and B shown, showing A
            // again leaves the order A, B.
            shownCollection = collection;
            return success();
        }
    }
    state.collections.emplace_back(name, collection);
    return success();
}

Status FontCollection::hideCollection(const QString& name, Visibility visibility)
{
    if (visibility != Visibility::Process)
        return Status::failure(QStringLiteral("Font collections cannot be saved for other programs."));
    Shown& state = shown();
    QMutexLocker locker(&state.mutex);
    const auto it = std::find_if(state.collections.begin(), state.collections.end(),
                                 [&](const auto& entry) { return entry.first == name; });
    if (it == state.collections.end())
        return Status::failure(QStringLiteral("There is no font collection named %1.").arg(name));
    // This drops only the list's share; a collection someone else still holds stays alive and can
    // be shown again.
    state.collections.erase(it);
    return success();
}

QStringList FontCollection::shownCollectionNames()
{
    Shown& state = shown();
    QMutexLocker locker(&state.mutex);
    QStringList names;
    for (const auto& entry : state.collections)
        names.append(entry.first);
    return names;
}

// Gives null for a name that is not shown. The mutex guards the list, not the queries inside the
// returned collection.
std::shared_ptr<FontCollection> FontCollection::shownCollection(const QString& name)
{
    Shown& state = shown();
    QMutexLocker locker(&state.mutex);
    for (const auto& entry : state.collections) {
        if (entry.first == name)
            return entry.second;
    }
    return nullptr;
}
