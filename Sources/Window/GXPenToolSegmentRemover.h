#pragma once

// What the window's Delete needs of the pen tool: removing the selected pen
// points, or when no point is selected the points of the selected sub-paths,
// from the layer the tool edits. A canvas that has the tool implements this;
// the window finds it there unless one is set on the window.
class GXPenToolSegmentRemover
{
public:
    virtual ~GXPenToolSegmentRemover() = default;
    virtual void removeSelectedPenSegment() = 0;
};
