#pragma once

#include <QtGlobal>

#include <compare>
#include <set>

// A set of indexes into an ordered collection (selected layers, rows of a
// list), kept in ascending order without repeats.
using IndexSet = std::set<qsizetype>;

// The position of an item in a sectioned collection (a collection or table
// view): its section and its item within the section. Ordered by section,
// then item.
struct IndexPath
{
    qsizetype section = 0;
    qsizetype item = 0;

    friend auto operator<=>(const IndexPath&, const IndexPath&) = default;
};
