/*
 * Keeps the AI parameter dictionary whole, so keys this code does not know survive a read and
 * write, and tracks whether it was loaded or edited since.
 */
#include "Sources/Core3/GX3DocumentServices.h"

namespace {

const QString kSeed = QStringLiteral("seed");
const QString kStyleName = QStringLiteral("style_name");

} // namespace

QVariantMap GXKeptAIPropertyStorage::serializeUsingSeed(qint64 seed) const
{
    QVariantMap parameters = m_parameters;
    // The seed is replaced in a copy and never added: a dictionary without one is returned as it
    // was.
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
