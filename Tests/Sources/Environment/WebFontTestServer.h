#pragma once

// A small HTTPS server on 127.0.0.1 for the web-font tests: it serves fixed
// answers by path (a catalogue, a font file, an error, a broken body, or no
// answer at all) with a throwaway self-signed certificate that only the test
// trusts (clientConfiguration()). It listens on a free port of the loopback
// interface only, and closes by itself after a minute should a test forget.

#include "Tests/Support/TLSTestServer.h"
#include "Tests/Support/TestPaths.h"

#include <QFile>
#include <QHash>

namespace webfonttest {

// The waits of the tests that use these servers.
using tlstest::spinEvents;
using tlstest::waitFor;

inline QByteArray fontFixture()
{
    QFile file(TestPaths::testData(QStringLiteral("Fonts/DejaVuSans.ttf")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class WebFontTestServer
{
public:
    // A fixed answer (any status and body, none at all, or one that breaks off).
    using Route = tlstest::Response;
    using Request = tlstest::Request;

    WebFontTestServer() { m_server.listen(); }

    bool isListening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.port(); }
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    QString url(const QString& path) const { return QStringLiteral("https://%1%2").arg(hostAndPort(), path); }

    // The client side: trusts this server's certificate and nothing else.
    QSslConfiguration clientConfiguration() const { return m_server.clientConfiguration(); }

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
    int abandonedConnections() const { return m_server.abandonedConnections(); }

    void stop() { m_server.stop(); }

private:
    Route answer(const Request& request)
    {
        m_requests.append(request);
        return m_routes.value(request.path, Route{404, "not found", "text/plain", false});
    }

    QHash<QString, Route> m_routes;
    QList<Request> m_requests;
    // Requests are bodiless GETs: a client that sends more than a small head
    // is not ours.
    tlstest::TLSTestServer m_server{[this](const Request& request) { return answer(request); },
                                    {.maxBufferedBytes = 64 * 1024, .keepAlive = false, .lifetimeSeconds = 60}};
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
