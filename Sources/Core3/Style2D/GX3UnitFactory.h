#pragma once

#include "Platform/Foundation/Result.h"
#include "Sources/Core3/GX3Unit.h"

#include <QStringList>
#include <QVariant>

#include <memory>

// A 2D style unit from an archive whose class is not known beforehand: the
// class is chosen by the archive's "unit name", and the archive is read as
// one without a build number. The styles read their own units directly;
// only the tests call this so far.
namespace GX3UnitFactory {

// The unit the archive describes, its cache flag invalid; an error a person
// can act on for anything that is no dictionary, names no unit or a unit
// this build does not know, or does not read.
Result<std::unique_ptr<GX3Unit>> unitWithArchive(const QVariant& archive);

// The unit names this build makes, in a fixed order.
QStringList knownUnitNames();

} // namespace GX3UnitFactory
