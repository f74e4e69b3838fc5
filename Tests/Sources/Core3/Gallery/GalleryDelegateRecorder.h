/*
 * Each callback appends its arguments to a list and returns, so a test can start work and then
 * compare what was reported. Entries stand in order of arrival within one list, but the order
 * between different lists is not kept. Images and the remaining arguments are dropped.
 */
#pragma once

// Stands in for the gallery window: records what the catalogue reports.

#include "Sources/Core3/Gallery/GXTemplatesManager.h"

#include <QList>
#include <QStringList>

namespace gallerytest {

struct GalleryDelegateRecorder : GXTemplatesManagerDelegate
{
    struct Loaded
    {
        QString designId;
        QString setId;
        QString path;
        // Empty when the callback came without an error.
        std::optional<GXTemplatesError> error;
    };

    QStringList updatedSets;
    // Repeated reports for one design are all kept, not merged into the latest value.
    QList<std::pair<QString, float>> progress; // design, value
    QList<Loaded> loaded;
    QStringList previews;
    QStringList animations;

    void theSetIDsUpdatedById(const QString& setId) override { updatedSets.append(setId); }
    void designPreviewUpdated(const QString& designId, const QString&, const QImage&) override { previews.append(designId); }
    void designAnimationUpdated(const QString& designId, const QString&, const QString&) override
    {
        animations.append(designId);
    }
    void designLoading(const QString& designId, const QString&, float process) override
    {
        progress.append({designId, process});
    }
    void designIsLoaded(const QString& designId, const QString& setId, const QString& path,
                        const std::optional<GXTemplatesError>& error) override
    {
        loaded.append({designId, setId, path, error});
    }
};

} // namespace gallerytest
