/*
 * The constructor does the whole start: it writes the key and certificate, picks a port, launches
 * node and polls until a connection succeeds or it gives up. A test asks isInstalled before
 * constructing and isReady afterwards, because a failed start only leaves the ready flag false.
 * Objects then go through put and remove, which share one signed, blocking request. The destructor
 * ends the process while the temporary folder still exists.
 */
#pragma once

// The storage server of the catalogue's tests: s3rver (installed by
// scripts/install-deps into <build>/test-storage), started on a free port of
// 127.0.0.1 with TLS and a certificate made for the run, over a temporary
// folder of buckets, and stopped with the test. It checks every request's
// Signature Version 4 with its own code and answers a wrong one with
// SignatureDoesNotMatch.

#include "Sources/Core3/Gallery/AWSSignatureV4Signer.h"
#include "Tests/Support/TLSTestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

namespace gallerytest {

class GalleryStorageServer
{
public:
    static QString serverScript()
    {
        return QDir::cleanPath(QCoreApplication::applicationDirPath()
                               + QStringLiteral("/../test-storage/node_modules/s3rver/bin/s3rver.js"));
    }
    // Both the script and a node executable on the search path are needed, so a test can ask this
    // first.
    static bool isInstalled()
    {
        return QFileInfo(serverScript()).isFile() && !QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty();
    }

    explicit GalleryStorageServer(const QStringList& buckets)
    {
        const tlstest::Credentials credentials = tlstest::makeSelfSignedCredentials();
        m_certificate = QSslCertificate(credentials.certificatePem, QSsl::Pem);
        writeAll(m_folder.filePath(QStringLiteral("key.pem")), credentials.keyPem);
        writeAll(m_folder.filePath(QStringLiteral("cert.pem")), credentials.certificatePem);
        QDir().mkpath(m_folder.filePath(QStringLiteral("data")));
        {
            QTcpServer probe;
            // Port 0 lets the system choose a free port. The probe closes at the end of this
            // block, which it must do before node can listen on the same number.
            probe.listen(QHostAddress::LocalHost, 0);
            m_port = probe.serverPort();
        }
        QStringList arguments = {serverScript(), QStringLiteral("-d"), m_folder.filePath(QStringLiteral("data")),
                                 QStringLiteral("-a"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                 QString::number(m_port), QStringLiteral("--key"), m_folder.filePath(QStringLiteral("key.pem")),
                                 QStringLiteral("--cert"), m_folder.filePath(QStringLiteral("cert.pem")),
                                 QStringLiteral("--no-vhost-buckets"), QStringLiteral("-s")};
        for (const QString& bucket : buckets)
            arguments << QStringLiteral("--configure-bucket") << bucket;
        // The server's errors appear in the test's own error output, while its ordinary output is
        // discarded below.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(QStandardPaths::findExecutable(QStringLiteral("node")), arguments);
        if (!m_process.waitForStarted(10000))
            return;
        // Up to 300 tries of at most 100 ms plus a 50 ms pause, so about 45 seconds in the worst
        // case. The loop also ends as soon as the process exits, for example when it cannot start
        // listening.
        for (int i = 0; i < 300 && m_process.state() == QProcess::Running; ++i) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, m_port);
            if (socket.waitForConnected(100)) {
                m_ready = true;
                break;
            }
            QThread::msleep(50);
        }
    }

    ~GalleryStorageServer()
    {
        m_process.terminate();
        // Five seconds to leave by itself, then a kill. The wait after it collects a killed
        // process and returns at once if it had already finished.
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }

    bool isReady() const { return m_ready; }
    quint16 port() const { return m_port; }
    QUrl endpoint() const { return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(m_port)); }
    QString dataFolder() const { return m_folder.filePath(QStringLiteral("data")); }
    QString certificatePath() const { return m_folder.filePath(QStringLiteral("cert.pem")); }

    QSslConfiguration clientConfiguration() const { return tlstest::clientConfigurationTrusting(m_certificate); }

    // Stores an object with a signed PUT (the server's own credentials);
    // the HTTP status.
    int put(const QString& bucket, const QString& key, const QByteArray& body)
    {
        return send("PUT", bucket, key, body);
    }
    int remove(const QString& bucket, const QString& key) { return send("DELETE", bucket, key, QByteArray()); }

private:
    int send(const QByteArray& method, const QString& bucket, const QString& key, const QByteArray& body)
    {
        AWSSignatureV4Signer signer("S3RVER", "S3RVER");
        QUrl url = endpoint();
        url.setPath(QLatin1Char('/') + bucket + QLatin1Char('/') + key);
        StorageRequest request(url, method);
        request.setBody(body);
        // Set before signing, so the signer sees the header. An empty body, as in a DELETE, gets
        // none here.
        if (!body.isEmpty())
            request.setHeader("Content-Length", QByteArray::number(body.size()));
        // A caller sees 0 both when signing fails and when the reply carries no HTTP status, since
        // a missing attribute converts to 0.
        if (!signer.interceptRequest(request))
            return 0;
        QNetworkRequest networkRequest = request.toNetworkRequest();
        // The certificate is signed by itself, so the system's own authorities would not vouch for
        // it.
        networkRequest.setSslConfiguration(clientConfiguration());
        QNetworkReply* reply = m_network.sendCustomRequest(networkRequest, method, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Blocks the caller until the reply is finished, while this thread's events keep running;
        // the network manager needs them to make progress.
        loop.exec();
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }

    static void writeAll(const QString& path, const QByteArray& data)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(data);
    }

    // Declared before the process, so it is destroyed after it and the folder outlives the server
    // that uses it.
    QTemporaryDir m_folder;
    QSslCertificate m_certificate;
    QProcess m_process;
    QNetworkAccessManager m_network;
    quint16 m_port = 0;
    bool m_ready = false;
};

} // namespace gallerytest
