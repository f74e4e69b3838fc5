#pragma once

#include "Sources/Ogre/Procedural/ProceduralMeshGenerator.h"
#include "Sources/Ogre/Procedural/ProceduralMultiShape.h"
#include "Sources/Ogre/Procedural/ProceduralShape.h"
#include "Sources/Ogre/Procedural/ProceduralTriangleBuffer.h"

#include <OGRE/OgreVector.h>

#include <memory>

// Turns the outline of one glyph (outer contours and holes) into a closed 3D
// glyph: a flat front face, a bevel whose cross-section is one of five
// profiles, straight side walls down to the depth, and a flat back face.
//
// The bevel is a stack of rings: the outline is offset once per point of the
// profile (the chamfer contour) and each ring placed at that point's height.
// Rings of equal offset are joined by quads; rings of different offsets by
// triangulating the flat band between the two outlines, so that glyphs whose
// topology changes under offsetting (a counter closing, a stroke splitting)
// still give a closed surface.
//
// Lengths are model units. Front face, bevel with side walls and back face
// are separated by section marks; every vertex of the bevel carries in its
// extra values a flag (0.5 or 1) and 1 − (its position along the profile) /
// (the profile's length).
class GX3ChamferGenerator : public Procedural::MeshGenerator<GX3ChamferGenerator>
{
public:
    // Profile types.
    enum ChamferType {
        QuarterRound = 0,
        Straight = 1,
        HalfRound = 2,
        RoundWithGroove = 3,
        Stepped = 4,
    };

    GX3ChamferGenerator() = default;

    // Appends the glyph; the indices it pushes refer to the vertices this
    // call adds. Outlines outside the range the offsetting can hold, a glyph
    // without area, lengths that are not finite and outlines that would need
    // an unreasonable number of points add nothing and are logged.
    void addToTriangleBuffer(Procedural::TriangleBuffer& buffer) const override;

    // Not owned; must outlive addToTriangleBuffer. A shape, when set, is used
    // instead of the multi-shape.
    GX3ChamferGenerator& setShape(const Procedural::Shape* shape) { mShape = shape; return *this; }
    GX3ChamferGenerator& setMultiShape(const Procedural::MultiShape* multiShape)
    {
        mMultiShape = multiShape;
        return *this;
    }
    GX3ChamferGenerator& setChamferSize(double size) { mChamferSize = size; return *this; }
    GX3ChamferGenerator& setChamferInset(double inset) { mChamferInset = inset; return *this; }
    GX3ChamferGenerator& setDepth(double depth) { mDepth = depth; return *this; }
    GX3ChamferGenerator& setChamferType(int type) { mChamferType = type; return *this; }
    GX3ChamferGenerator& setThickness(double thickness) { mThickness = thickness; return *this; }

    double getChamferSize() const { return mChamferSize; }
    double getChamferInset() const { return mChamferInset; }
    double getDepth() const { return mDepth; }
    int getChamferType() const { return mChamferType; }
    double getThickness() const { return mThickness; }

    // The profile: x is the offset applied to the outline (positive
    // outward), y the height of the ring. Its first point is the front edge
    // of the bevel, its last the bottom of the side wall (t, −d); its out
    // side is left. Built on first use and kept, so a generator whose
    // lengths change afterwards keeps its first profile.
    const Procedural::Shape& chamferContour() const;

protected:
    void _generateChamferContour() const;

private:
    const Procedural::Shape* mShape = nullptr;
    const Procedural::MultiShape* mMultiShape = nullptr;
    double mChamferSize = 0.25;
    double mChamferInset = 0.25;
    double mDepth = 1.0;
    int mChamferType = QuarterRound;
    double mThickness = 0.2;
    mutable std::shared_ptr<Procedural::Shape> mChamferContour;
};

// The direction at t between the directions A (at tA) and B (at tB), their
// angles interpolated along a straight line (the angles are not unwrapped).
Ogre::Vector2 interpolateNormal(const Ogre::Vector2& a, double tA, const Ogre::Vector2& b, double tB, double t);
