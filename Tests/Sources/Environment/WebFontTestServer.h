#pragma once

// A small HTTPS server on 127.0.0.1 for the web-font tests: it serves fixed
// answers by path (a catalogue, a font file, an error, a broken body, or no
// answer at all) with a throwaway self-signed certificate that only the test
// trusts (clientConfiguration()). It listens on a free port of the loopback
// interface only, and closes by itself after a minute should a test forget.

#include "Tests/Support/TLSTestServer.h"
#include "Tests/Support/TestPaths.h"

#include <QFile>

namespace webfonttest {

// The waits of the tests that use these servers.
using tlstest::spinEvents;
using tlstest::waitFor;

inline QByteArray fontFixture()
{
    QFile file(TestPaths::testData(QStringLiteral("Fonts/DejaVuSans.ttf")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class WebFontTestServer : public tlstest::RoutedTLSTestServer
{
public:
    // A fixed answer (any status and body, none at all, or one that breaks off).
    using Route = tlstest::Response;

    // Requests are bodiless GETs: a client that sends more than a small head
    // is not ours.
    WebFontTestServer()
        : RoutedTLSTestServer({.maxBufferedBytes = 64 * 1024, .keepAlive = false, .lifetimeSeconds = 60})
    {
    }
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
