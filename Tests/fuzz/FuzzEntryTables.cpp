/*
 * Joins the three entry tables into one list, built on first use, and searches it by name.
 */
#include "Tests/fuzz/FuzzEntries.h"

namespace FuzzEntries {

const std::vector<Entry>& all()
{
    static const std::vector<Entry> entries = [] {
        std::vector<Entry> every;
        for (const auto* table : {&foundationEntries(), &coreEntries(), &windowEntries()})
            every.insert(every.end(), table->begin(), table->end());
        return every;
    }();
    return entries;
}

// The first of duplicate names wins; the pointer stays valid because the list never changes.
const Entry* find(std::string_view name)
{
    for (const Entry& entry : all()) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

} // namespace FuzzEntries
