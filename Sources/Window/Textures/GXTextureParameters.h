#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

// The placement of one texture map (picture, scale, angle, offset, inversion,
// placement mode) copied from one texture well and pasted onto another, also
// of another kind: the mask, the texture fill, the picture spray's
// distribution map and colourising texture, a post effect's texture.
// Parameters are matched between kinds by their slot in five key lists.
//
// On the clipboard the parameters travel under the private type
// "TextureParamInfo" as a property list: a dictionary of strings, numbers
// and points written as point strings ("{x, y}"). What comes back from the
// clipboard is read within limits, every value checked; a value is set on
// its target only when it is of the target key's kind.
namespace GXTextureParameters {

inline const QString pasteboardType = QStringLiteral("TextureParamInfo");

inline const QString unitKeys = QStringLiteral("UnitKeys");
inline const QString textureUnitKeys = QStringLiteral("TextureUnitKeys");
inline const QString propertyDictKeys = QStringLiteral("PropertyDictKeys");
inline const QString pictureSprayDistrMapUnitKeys = QStringLiteral("PictureSprayDistrMapUnitKeys");
inline const QString pictureSprayColorizeUnitKeys = QStringLiteral("PictureSprayColorizeUnitKeys");

// Clipboard data larger than this, or with more entries, is refused.
constexpr qsizetype maximumDataBytes = 64 * 1024;
constexpr qsizetype maximumEntries = 64;

// The five key lists by name.
QMap<QString, QStringList> textureParamInfoKeys();

// What a texture well tells of what it shows: the bound key path
// ("selection.styleUnit2D.maskUnit.dataRef") and either the unit itself or
// the object the path starts from.
struct BindingInfo
{
    QString keyPath;
    QPointer<QObject> unitObject;
    QPointer<QObject> observedObject;
};

// A texture well that offers the copy and paste commands answers this; the
// window finds it as the "delegate" property of the menu the command came
// from.
class BindingSource
{
public:
    virtual ~BindingSource() = default;
    virtual BindingInfo infoForBinding(const QString& binding) const = 0;
};
inline constexpr const char* menuDelegateProperty = "delegate";

// The key path without its last component.
QString unitPath(const QString& keyPath);
// The object the unit path leads to from `root`; null when it leads nowhere.
QObject* objectAtPath(QObject* root, const QString& path);

// The copy source: the unit, else the object at the unit path.
QObject* copySource(const BindingInfo& info);
// The paste target: the object at the unit path (the unit alone is no target).
QObject* pasteTarget(const BindingInfo& info);

// The parameters copied from `source` (a 2D style unit or a post effect's
// parameter dictionary); nothing for any other source.
std::optional<QVariantMap> copiedParameters(QObject* source, const QString& keyPath);

// The clipboard form of copied parameters (none: an empty dictionary).
QByteArray encode(const std::optional<QVariantMap>& parameters);
// The parameters from clipboard data: a property list whose root is a
// dictionary of at most maximumEntries strings, numbers, booleans and point
// strings; anything else (a keyed archive, another root, another kind of
// value, more data than maximumDataBytes) is refused.
Result<QVariantMap> decode(const QByteArray& data);

// The changes a paste of `parameters` makes on `target` (a 2D style unit or
// a post effect's parameter dictionary): target key and value, in the order
// of the pasted keys, each value of the kind its target key holds.
QList<QPair<QString, QVariant>> pasteChanges(const QVariantMap& parameters, QObject* target, const QString& keyPath);

} // namespace GXTextureParameters
