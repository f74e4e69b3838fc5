#pragma once

#include "Platform/Foundation/FileWrapper.h"
#include "Platform/Foundation/Result.h"
#include "Platform/Graphics/BezierPath.h"
#include "Sources/Foundation/GXBezierPathArray.h"

#include <QImage>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QVariantList>

#include <array>
#include <optional>
#include <vector>

class AttributedString;

// Stateless geometry and text utilities; never instantiated.
class GXToolBox
{
public:
    GXToolBox() = delete;

    // Text to outlines: one path per visible glyph, in glyph order, each
    // placed where the text system sets the glyph when it lays the string out
    // in one column of 1000 × 1000 points; y points up and the laid-out text
    // occupies 0…H, H being the height of its lines. Glyphs that are not
    // shown (line breaks, tabs), glyphs of characters without a font and
    // glyphs without ink (spaces) give no path; lines beyond the column's
    // height are not laid out. Empty when nothing has ink.
    //
    // Any thread; conversions are serialised process-wide.
    static std::optional<GXBezierPathArray> bezierPathArrayWithAttributedString(
        const AttributedString& string);
    // All glyph outlines of the string in one path (the union path of the
    // array above).
    static std::optional<BezierPath> bezierFromAttributedString(const AttributedString& string);
    // Origin (0, 0) and the string's own measured size (no column, no
    // outlines): the width of its widest line and the height of its lines.
    static QRectF boundingRectForAttributedString(const AttributedString& string);

    // The vector drawing of a PDF file's first page as one path; empty when
    // the PDF path reader gives none (the reason is logged).
    static std::optional<BezierPath> bezierPathFromPDF(const QString& filePath);
    // The same path in a container of its own; empty when there is no path or
    // it has no elements.
    static std::optional<GXBezierPathArray> bezierPathArrayFromPathToPDF(const QString& filePath);

    // ---- Geometry ------------------------------------------------------------
    //
    // Model coordinates (y up). Angles of the point and rectangle methods are
    // in degrees, and a positive angle turns clockwise.

    static double distance(const QPointF& a, const QPointF& b);
    // The point turned clockwise by the angle about the centre; an angle
    // whose magnitude is below 1e-7 leaves the point as it is.
    static QPointF rotatePoint(const QPointF& point, double angle, const QPointF& centerPoint);
    // The bounding size of a w × h rectangle turned by the angle (radians).
    static QSizeF sizeWithAngle(const QSizeF& size, double angleRadians);
    // A rectangle of the size's proportions, as large as fits the container
    // (never larger than the size itself without scaleUp), centred in it.
    // A size without width and height gives a point at the container's centre.
    static QRectF fitRectForSize(const QSizeF& size, const QRectF& containerRect, bool scaleUp);
    // Whether `rect` meets `rotatedRect` turned by the angle about its centre.
    // Compares bounding rectangles, so it may answer true for placements where
    // the two only come close. Rectangles without area meet nothing.
    static bool isIntersectRect(const QRectF& rect, const QRectF& rotatedRect, double angle);
    // Origin and far edges rounded to the pixel grid of the scale.
    static QRectF snapRect(const QRectF& rect, double scale);
    static QRectF boundsFor4Points(const std::array<QPointF, 4>& points);
    // The zero rectangle for an empty list.
    static QRectF boundsForArrayPoints(const QList<QPointF>& points);
    // Same area and centre, width / height = proportions; the rectangle
    // unchanged for proportions that are not a positive number.
    static QRectF rectWithEqualAreasTo(const QRectF& rect, double proportions);
    // 1000 on the longer side, the other side by the aspect ratio.
    static QSizeF unifiedSizeForRate(double rate);
    // 5 + (1 right of the centre) + (4 not above it): 5, 6, 9 or 10.
    static int orientationPoint(const QPointF& point, const QPointF& center);
    static double areaOfParallelogram(const QPointF& point0, const QPointF& point1, const QPointF& point2);
    // Whether the point lies in the triangle (edges included), by areas.
    static bool containsTriangle(const std::array<QPointF, 3>& triangle, const QPointF& point);
    // In the triangle (Q0, Q1, Q3) or in (Q1, Q2, Q3).
    static bool containsFourangle(const std::array<QPointF, 4>& fourangle, const QPointF& point);
    // Whether the cubic curve (points[0] start … points[3] end) crosses the
    // rectangle, by halving the curve until its pieces are no larger than
    // the rectangle. On a hit, *parameterT (when given) receives the curve
    // parameter of the piece nearest the rectangle's centre, counted from 1
    // at the start to 0 at the end; on a miss it is not written.
    static bool intersectsCurve(const std::array<QPointF, 4>& points, const QRectF& rect, double* parameterT);
    // The point of the segment a–b nearest to the point (a for a segment of
    // zero length).
    static QPointF nearestPointToPoint(const QPointF& point, const QPointF& lineFrom, const QPointF& lineTo);
    static double distanceBetweenPoint(const QPointF& point, const QPointF& lineFrom, const QPointF& lineTo);
    // The point at the distance from the centre on the far side from the
    // point (to the left of the centre when the point is the centre).
    static QPointF pointOppositeToPoint(const QPointF& point, const QPointF& center, double distance);
    // The moving point constrained to the nearest multiple of 45° around the
    // fixed point (horizontal, vertical, or projected onto a diagonal).
    static QPointF snappedByShiftKeyPoint(const QPointF& point, const QPointF& staticPoint);
    // Snapping moving edges to guides along one axis: for every source
    // position s (in order) and target g (in order) with
    // |s + deltaOffset - g| < sensitivity, *snapped becomes true, *delta
    // g - s, and g is the answer; the last such pair wins. *position receives
    // that pair's s (0 without a match) and *snapped starts false. The answer
    // is 1000000 without a match, 0 when either list is missing. Out pointers
    // may be null.
    static double snapOccur(bool* snapped, double* position, double* delta, double sensitivity,
                            double deltaOffset, const std::vector<double>* sources,
                            const std::vector<double>* targets);
    // True when the cross products of consecutive element triples sum to
    // exactly 0 (also for paths of fewer than three elements).
    static bool isClockwiseForBezierPath(const BezierPath& path);
    // A path from element dictionaries: "element" (0 move, 1 line, 2 curve,
    // 3 close) and "controlPoints" (a list of QPointF: one for move and line,
    // exactly three for a curve, control points first). Others are skipped.
    static BezierPath bezierPathWithElementsArray(const QVariantList& elements);

    // ---- Outlines, images and identifiers ---------------------------------------

    // Scales the path in place about (0, 0) so that its bounds take the
    // size. Nothing for a null path or one whose bounds lack width or height.
    static void stretchPath(BezierPath* path, const QSizeF& size);
    // The same for every path of the container, by the container's bounds;
    // nothing for a null or empty container.
    static void stretchPathArray(GXBezierPathArray* array, const QSizeF& size);
    // New images of the same size (and pixel ratio), mirrored.
    static QImage flipImageHorizontally(const QImage& image);
    static QImage flipImageVertically(const QImage& image);
    // The image, with itself drawn over it with the plus-darker operation at
    // half opacity: a darkened copy for a pressed control.
    static QImage highlightControlImageWithImage(const QImage& image);
    // The cell of a vertical sprite sheet (one icon per row, rows counted
    // from the top) that the index names; a null image when that row is not
    // on the sheet, for a negative index or an empty cell size.
    static QImage imageAtIndex(qint64 index, const QImage& imageMap, const QSizeF& itemSize);
    // The path, relative to the content library's icon folder, of the first
    // PDF file there (at any depth, in name order) whose contents are the
    // given PDF data; empty when none is. Defined with the workspace, which
    // knows that folder (Sources/Environment/GXToolBoxIconart.cpp).
    static QString searchIconWithPDFRep(const QByteArray& pdfData);

    // A new UUID in its 36-character upper-case text form.
    static QString stringWithUUID();
    // "photo.png" -> "photo_GX<UUID>.png", "photo" -> "photo_GX<UUID>"; a name
    // that has the suffix already is returned as it is.
    static QString addUUIDSuffix(const QString& name);
    // The name without its identifier suffix; other names as they are.
    static QString removeUUIDSuffix(const QString& name);
    // Whether the name ends in "_GX<UUID>", with or without an extension after it.
    static bool hasUUIDSuffix(const QString& name);

    // ---- File-wrapper packages ----------------------------------------------------
    //
    // Names and paths inside a package may come from documents: they are
    // relative, and a name that is absolute or holds ".." is refused (the
    // package is left as it is), so nothing lands outside the tree.

    // Copies the file into the wrapper tree under the relative name ("a.png",
    // "Images/a.png"; empty: the file's own name), creating folders on the
    // way. An entry that exists under the name is kept: the copy never
    // replaces. Fails, with the package unchanged or with only the folders
    // created, for an empty path, a null wrapper, a missing file, a refused
    // name, or a name that leads through a file.
    static Status copyFile(const QString& filePath, FileWrapper* wrapper, const QString& name);
    // Inserts the file wrapper itself (its preferred file name unchanged)
    // into the tree under the relative path, the same way.
    static Status copyFile(const FileWrapper& file, FileWrapper* wrapper, const QString& path);
    // The child folder of that name, created empty and added when missing;
    // null when the wrapper is not a folder, the name is not one plain file
    // name, or a file has that name.
    static FileWrapper* subDirectoryAtWrapper(FileWrapper& wrapper, const QString& name);
    // Every regular file of the tree under the key folderPath/<names from the
    // top wrapper down>/<file name>: the top wrapper's own name is the first
    // component after the folder path.
    static void expandWrapper(const FileWrapper& wrapper, const QString& folderPath,
                              QMap<QString, FileWrapper>& files);
};
