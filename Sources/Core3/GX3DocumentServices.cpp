#include "Sources/Core3/GX3DocumentServices.h"

namespace {

const QString kFrames = QStringLiteral("frames");
const QString kZeroFrame = QStringLiteral("zero_frame");
const QString kOldZeroFrame = QStringLiteral("zeroFrame");
const QString kClosed = QStringLiteral("closed");
const QString kSeed = QStringLiteral("seed");
const QString kStyleName = QStringLiteral("style_name");

} // namespace

qsizetype GXKeptRecorder::frameCount() const
{
    return m_archive.value(kFrames).toList().size();
}

bool GXKeptRecorder::hasZeroFrame() const
{
    // A kept archive is written back whenever it holds anything at all, so
    // that nothing the animation side stored is lost on the way.
    return m_archive.contains(kZeroFrame) || m_archive.contains(kOldZeroFrame)
           || (!m_archive.isEmpty() && frameCount() == 0);
}

QVariantList GXKeptRecorder::frames() const
{
    return m_archive.value(kFrames).toList();
}

bool GXKeptRecorder::recorderClosed() const
{
    return m_archive.value(kClosed).toBool();
}

void GXKeptRecorder::removeKeypoint(int index)
{
    QVariantList list = frames();
    if (index <= 0 || index > list.size())
        return;
    // While closed, the last entry is the starting state in its role as
    // the loop frame: removing it opens the loop.
    if (recorderClosed() && index == list.size())
        m_archive.insert(kClosed, false);
    list.removeAt(index - 1);
    m_archive.insert(kFrames, list);
}

QVariantMap GXKeptAIPropertyStorage::serializeUsingSeed(qint64 seed) const
{
    QVariantMap parameters = m_parameters;
    if (m_parameters.contains(kSeed))
        parameters.insert(kSeed, seed);
    return parameters;
}

qint64 GXKeptAIPropertyStorage::aiSeed() const
{
    return m_parameters.value(kSeed).toLongLong();
}

QString GXKeptAIPropertyStorage::aiStyleName() const
{
    return m_parameters.value(kStyleName).toString();
}

void GXKeptAIPropertyStorage::deserialize(const QVariantMap& parameters, double)
{
    m_parameters = parameters;
    m_isLoaded = true;
    m_hasChanges = false;
}

void GXKeptAIPropertyStorage::setParameters(const QVariantMap& parameters)
{
    m_parameters = parameters;
    m_hasChanges = true;
}
