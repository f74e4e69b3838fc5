#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QColor>
#include <QVariant>

#include <optional>

// The strict readers of the 3D units' keyed-archive values: only property
// list values, colours, positions and gradients are decoded, within bounds
// that a unit's archive never comes near.
namespace GX3Unit3DArchive {

Result<QVariant> unarchive(const QByteArray& data);
// A colour archive; nothing when the value is not one, so that the caller
// keeps its colour.
std::optional<QColor> colorOf(const QVariant& archive);

} // namespace GX3Unit3DArchive
