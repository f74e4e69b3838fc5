/*
 * Saves bytes through QSaveFile, which leaves the target alone until commit().
 */
#include "FileWriting.h"

#include <QSaveFile>

namespace FileWriting {

Status writeAtomically(const QString& path, const QByteArray& data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return Status::failure(file.errorString());
    if (file.write(data) != data.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        return Status::failure(reason);
    }
    // Buffered data may reach the disk only here, so a full disk can still fail after write()
    // succeeded.
    if (!file.commit())
        return Status::failure(file.errorString());
    return success();
}

} // namespace FileWriting
