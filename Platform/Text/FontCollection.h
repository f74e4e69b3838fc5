#pragma once

#include "Platform/Foundation/Result.h"
#include "Platform/Text/FontDescriptor.h"

#include <QStringList>

#include <memory>
#include <vector>

// A named, changeable set of font queries that the font panel can show as a
// collection: each query descriptor picks the faces whose PostScript name
// or family equals its name.
class FontCollection
{
public:
    // Where a shown collection can be seen: only in this process, or saved
    // for the user. This application only ever shows process collections.
    enum class Visibility { Process, User };

    static std::shared_ptr<FontCollection> withDescriptors(std::vector<FontDescriptor> queryDescriptors);

    const std::vector<FontDescriptor>& queryDescriptors() const { return m_queryDescriptors; }
    void setQueryDescriptors(std::vector<FontDescriptor> queryDescriptors);
    void addQueryDescriptor(const FontDescriptor& descriptor);

    // The families of the installed and loaded faces that some query names,
    // sorted.
    QStringList matchingFamilies() const;

    // Shows a collection under a name in every font panel of the process; a
    // collection already shown under that name is replaced. Fails for an
    // empty name, a null collection, or user visibility, which this
    // application cannot save.
    static Status showCollection(const std::shared_ptr<FontCollection>& collection, const QString& name,
                                 Visibility visibility);
    static Status hideCollection(const QString& name, Visibility visibility);
    // The names of the shown collections, in the order they were shown.
    static QStringList shownCollectionNames();
    static std::shared_ptr<FontCollection> shownCollection(const QString& name);

private:
    std::vector<FontDescriptor> m_queryDescriptors;
};
