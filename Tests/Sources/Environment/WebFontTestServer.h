#pragma once

// A small HTTPS server on 127.0.0.1 for the web-font tests: it serves fixed
// answers by path (a catalogue, a font file, an error, a broken body, or no
// answer at all) with a throwaway self-signed certificate that only the test
// trusts (clientConfiguration()). It listens on a free port of the loopback
// interface only, and closes by itself after a minute should a test forget.

#include "Tests/Support/TestPaths.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>

namespace webfonttest {

// Runs the event loop until the condition holds or the time is up.
inline bool waitFor(const std::function<bool()>& condition, int milliseconds = 10000)
{
    if (condition())
        return true;
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (condition() || clock.elapsed() > milliseconds)
            loop.quit();
    });
    tick.start(5);
    loop.exec();
    return condition();
}

// Lets queued work run for a moment (to see that nothing more arrives).
inline void spinEvents(int milliseconds = 50)
{
    QElapsedTimer clock;
    clock.start();
    waitFor([&] { return clock.elapsed() >= milliseconds; }, milliseconds + 1000);
}

inline QByteArray fontFixture()
{
    QFile file(TestPaths::testData(QStringLiteral("Fonts/DejaVuSans.ttf")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A P-256 key and a certificate for 127.0.0.1 signed by itself, as PEM.
struct Credentials
{
    QByteArray keyPem;
    QByteArray certificatePem;
};

inline Credentials makeSelfSignedCredentials()
{
    Credentials credentials;
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* certificate = X509_new();
    if (!key || !certificate) {
        EVP_PKEY_free(key);
        X509_free(certificate);
        return credentials;
    }
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), -3600);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 24 * 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(certificate, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, certificate, certificate, nullptr, nullptr, 0);
    if (X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1")) {
        X509_add_ext(certificate, extension, -1);
        X509_EXTENSION_free(extension);
    }
    X509_sign(certificate, key, EVP_sha256());

    BIO* keyBio = BIO_new(BIO_s_mem());
    BIO* certificateBio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
    PEM_write_bio_X509(certificateBio, certificate);
    char* data = nullptr;
    long length = BIO_get_mem_data(keyBio, &data);
    credentials.keyPem = QByteArray(data, static_cast<qsizetype>(length));
    length = BIO_get_mem_data(certificateBio, &data);
    credentials.certificatePem = QByteArray(data, static_cast<qsizetype>(length));
    BIO_free(keyBio);
    BIO_free(certificateBio);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return credentials;
}

class WebFontTestServer
{
public:
    struct Route
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/octet-stream";
        bool hold = false; // never answer: a slow server
        qsizetype declaredLength = -1; // a longer length than the body: the answer breaks off
    };

    struct Request
    {
        QByteArray method;
        QString path;
        QString query;
        QMap<QByteArray, QByteArray> headers; // names in lower case
    };

    WebFontTestServer()
    {
        const Credentials credentials = makeSelfSignedCredentials();
        m_certificate = QSslCertificate(credentials.certificatePem, QSsl::Pem);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(m_certificate);
        configuration.setPrivateKey(QSslKey(credentials.keyPem, QSsl::Ec, QSsl::Pem));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(configuration);
        QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, &m_server, [this] { acceptConnections(); });
        m_server.listen(QHostAddress::LocalHost, 0);
        m_deadline.setSingleShot(true);
        QObject::connect(&m_deadline, &QTimer::timeout, &m_server, [this] { stop(); });
        m_deadline.start(60 * 1000);
    }

    ~WebFontTestServer() { stop(); }

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    QString url(const QString& path) const { return QStringLiteral("https://%1%2").arg(hostAndPort(), path); }

    // The client side: trusts this server's certificate and nothing else.
    QSslConfiguration clientConfiguration() const
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates({m_certificate});
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        return configuration;
    }

    void setRoute(const QString& path, const Route& route) { m_routes.insert(path, route); }

    const QList<Request>& requests() const { return m_requests; }
    int requestCount(const QString& path) const
    {
        int count = 0;
        for (const Request& request : m_requests)
            count += request.path == path ? 1 : 0;
        return count;
    }
    // Connections that the client closed before they were answered.
    int abandonedConnections() const { return m_abandoned; }

    void stop()
    {
        m_server.close();
        for (const QPointer<QSslSocket>& socket : std::as_const(m_sockets)) {
            if (socket)
                socket->abort();
        }
        m_sockets.clear();
    }

private:
    void acceptConnections()
    {
        while (m_server.hasPendingConnections()) {
            auto* socket = qobject_cast<QSslSocket*>(m_server.nextPendingConnection());
            if (!socket)
                continue;
            m_sockets.append(socket);
            auto buffer = std::make_shared<QByteArray>();
            auto answered = std::make_shared<bool>(false);
            QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer, answered] {
                buffer->append(socket->readAll());
                // Requests are bodiless GETs: the head is all there is. A
                // client that sends more than a small head is not ours.
                if (buffer->size() > 64 * 1024) {
                    socket->abort();
                    return;
                }
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0 || *answered)
                    return;
                *answered = true;
                answer(socket, buffer->left(end));
            });
            QObject::connect(socket, &QSslSocket::disconnected, socket, [this, socket] {
                if (!socket->property("answered").toBool())
                    ++m_abandoned;
                socket->deleteLater();
            });
        }
    }

    void answer(QSslSocket* socket, const QByteArray& head)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Request request;
        request.method = requestLine.value(0);
        const QUrl target(QString::fromLatin1(requestLine.value(1)));
        request.path = target.path();
        request.query = target.query();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        m_requests.append(request);

        const Route route = m_routes.value(request.path, Route{404, "not found", "text/plain", false});
        if (route.hold)
            return;
        QByteArray response = "HTTP/1.1 " + QByteArray::number(route.status) + " Status\r\n";
        response += "Content-Type: " + route.contentType + "\r\n";
        const qsizetype length = route.declaredLength >= 0 ? route.declaredLength : route.body.size();
        response += "Content-Length: " + QByteArray::number(length) + "\r\n";
        response += "Connection: close\r\n\r\n";
        response += route.body;
        socket->setProperty("answered", true);
        socket->write(response);
        socket->disconnectFromHost();
    }

    QSslServer m_server;
    QSslCertificate m_certificate;
    QTimer m_deadline;
    QHash<QString, Route> m_routes;
    QList<Request> m_requests;
    QList<QPointer<QSslSocket>> m_sockets;
    int m_abandoned = 0;
};

// A catalogue of four families in three categories (sans-serif, serif,
// handwriting, in order of first appearance), whose font files all point at
// the server's "/s/<family>/<variant>.ttf", given as plain http the way the
// service gives them (the client must fetch them over https).
inline QByteArray catalogueFixture(const WebFontTestServer& server)
{
    const QString base = QStringLiteral("http://%1/s/").arg(server.hostAndPort());
    QByteArray json = R"({"kind": "webfonts#webfontList", "items": [
      {"family": "Abel", "category": "sans-serif", "variants": ["regular"],
       "files": {"regular": "BASEabel/regular.ttf"}},
      {"family": "Bitter", "category": "serif", "variants": ["regular", "italic", "700", "700italic"],
       "files": {"regular": "BASEbitter/regular.ttf", "italic": "BASEbitter/italic.ttf",
                 "700": "BASEbitter/700.ttf", "700italic": "BASEbitter/700italic.ttf"}},
      {"family": "Caveat", "category": "handwriting", "variants": ["regular", "700"],
       "files": {"regular": "BASEcaveat/regular.ttf?v=3", "700": "BASEcaveat/700.ttf"}},
      {"family": "Domine", "category": "serif", "variants": ["regular", "700"],
       "files": {"regular": "BASEdomine/regular.ttf", "700": "BASEdomine/700.ttf"}}
    ]})";
    json.replace("BASE", base.toUtf8());
    return json;
}

inline const QString kCataloguePath = QStringLiteral("/webfonts/v1/webfonts");

} // namespace webfonttest
