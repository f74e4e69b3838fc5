#pragma once

#include <QSizeF>
#include <QString>

class GX3Document;
class GX3Layer;
class GXView;

// Turns a picture file into the texture fill of the document's background:
// the canvas's placeholder layer, a selected placeholder (tag 104), the
// first background layer (tag 100) or, without any of them, a new rectangle
// layer made for the picture. Every change of an existing layer goes
// through the document's undoable setters, so the caller's undo group takes
// all of it back; the caller names the step (this sets no name).
class GXBackgroundReplacement
{
public:
    static constexpr qint32 kRectangleShapeType = 41;
    static constexpr qint32 kTexturePlacementFit = 1;

    GXBackgroundReplacement(GX3Document& document, GXView& view);

    // `replace` prefers a selected placeholder or a background layer to the
    // canvas's placeholder, and tags a new layer as background. False when
    // the file cannot be brought into the container or does not read as a
    // picture: then nothing but the selection of the target has changed.
    bool replaceBackground(bool replace, const QString& path);

    // The size of the new layer: the picture's, scaled down (single
    // precision, proportions kept) when it is wider or taller than the
    // document.
    static QSizeF fittedPictureSize(const QSizeF& picture, const QSizeF& document);

    // Puts the picture named `name` (in the document's resources) into the
    // layer's fill with undo: into a picture spray's colourise texture and
    // distribution map when it uses them (post effects that used the same
    // picture follow), as a fitted texture otherwise.
    static void applyPicture(GX3Document& document, GX3Layer& layer, const QString& name);

private:
    GX3Layer* targetLayer(bool replace) const;

    GX3Document& m_document;
    GXView& m_view;
};
