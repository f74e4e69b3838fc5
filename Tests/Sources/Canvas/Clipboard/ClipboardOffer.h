#pragma once

// Another program's clipboard on a real X server: xclip, offering one type
// from a file, as picture editors and file managers do.

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QThread>

// Why another program's clipboard cannot be had here (no X server, no
// xclip), or nothing when it can.
inline const char* clipboardPeerMissing()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return "needs an X server";
    if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        return "xclip is not installed";
    return nullptr;
}

// xclip in the foreground, owning the clipboard with one type until it is
// ended.
class ClipboardOffer
{
public:
    ClipboardOffer(const QString& type, const QString& file)
    {
        m_process.start(QStringLiteral("xclip"),
                        {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                         QStringLiteral("-t"), type, QStringLiteral("-i"), file});
        m_started = m_process.waitForStarted();
    }
    ~ClipboardOffer()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    // Whether the clipboard came to offer the type (waits for the X server,
    // a few seconds at most).
    bool offers(const QString& type) const
    {
        const QDeadlineTimer deadline(10'000);
        while (m_started && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            const QMimeData* data = QGuiApplication::clipboard()->mimeData();
            if (data && data->hasFormat(type))
                return true;
            QThread::msleep(20);
        }
        return false;
    }

private:
    QProcess m_process;
    bool m_started = false;
};
