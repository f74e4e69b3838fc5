#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

namespace testsupport {

// The process's resident anonymous memory in KB, or -1.
inline long residentAnonymousKB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace testsupport
