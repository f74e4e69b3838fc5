// The document's timeline commands: what the recorder strip asks of the
// document's animation.
#include "Sources/Core3/Document/GX3Document.h"

// Drives the recorder that holds the document's timeline. An open keypoint edit is ended before a
// point is added or another is opened for editing, and the view is validated once the document has
// moved to another frame.
void GX3Document::stopRecording(QObject*)
{
    m_recorder->stopEditingKeypoint();
}

void GX3Document::addTimelinePoint(double duration)
{
    m_recorder->stopEditingKeypoint();
    m_recorder->moveDocument(*this, int(m_recorder->frameCount()));
    validateView();
    m_recorder->addKeypoint(duration);
    m_recorder->editKeypoint(int(m_recorder->frameCount()));
    updateChangeCount(ChangeType::Done);
}

void GX3Document::addTimelineLoopPoint(double duration)
{
    m_recorder->addLoopKeypoint(duration);
}

void GX3Document::goToTimelinePointIndex(int index)
{
    m_recorder->moveDocument(*this, index);
    validateView();
}

void GX3Document::editTimelinePointAtIndex(int index)
{
    // A negative index leaves a keypoint edit in progress as it is.
    if (index < 0)
        return;
    m_recorder->stopEditingKeypoint();
    m_recorder->moveDocument(*this, index);
    m_recorder->editKeypoint(index);
    validateView();
}
