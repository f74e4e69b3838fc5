#pragma once

// A stand-in for the AI image service, for tests and for trying the wizard:
// HTTPS on 127.0.0.1 with a certificate made for the run (trusted by a client
// only through clientConfiguration() or the PEM file it can write). It checks
// what the service checks — the bearer token, the request identifier and the
// JSON of "serve", the plain-text id of "result" and "cancel" — and answers
// as the service does: "serve" with 408 and a "request_id", "result" with 408
// until the picture is ready and then 200 with one PNG data URL per asked
// output and a log with the seed. Scripted answers (queued per path) replace
// that for tests: any status and body, an answer that never comes, one that
// breaks off, one larger than it says.

#include "Tests/Support/TLSTestServer.h"
// Its tests wait with webfonttest::waitFor and spinEvents.
#include "Tests/Sources/Environment/WebFontTestServer.h"

#include <QBuffer>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRegularExpression>
#include <QUuid>

#include <map>

namespace fakeaiservice {

class FakeAIService
{
public:
    struct Answer
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "application/json";
        bool hold = false;             // never answer
        qsizetype declaredLength = -1; // a longer length than the body: the answer breaks off
    };

    struct Request
    {
        QByteArray method;
        QString path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
        // Why the service refused it; empty when it was well formed.
        QString refusal;
    };

    explicit FakeAIService(QString token, int lifetimeSeconds = 120)
        : m_token(std::move(token)),
          m_server([this](const tlstest::Request& request) { return answer(request); },
                   // Pictures come as PNG in JSON; several requests on a connection.
                   {.maxBufferedBytes = 96 * 1024 * 1024, .keepAlive = true, .lifetimeSeconds = lifetimeSeconds})
    {
    }
    ~FakeAIService() { stop(); }

    bool listen(quint16 port = 0) { return m_server.listen(port); }
    quint16 port() const { return m_server.port(); }
    QString baseURL() const { return QStringLiteral("https://127.0.0.1:%1/").arg(port()); }
    QByteArray certificatePem() const { return m_server.certificatePem(); }
    QSslConfiguration clientConfiguration() const { return m_server.clientConfiguration(); }

    // Polls answered 408 before "result" gives the pictures.
    void setPollsBeforeResult(int polls) { m_pollsBeforeResult = polls; }
    // The next answer for a path ("/serve", "/result", "/cancel").
    void queue(const QString& path, const Answer& answer) { m_queued[path].append(answer); }

    const QList<Request>& requests() const { return m_requests; }
    QList<Request> requestsTo(const QString& path) const
    {
        QList<Request> out;
        for (const Request& request : m_requests)
            if (request.path == path)
                out.append(request);
        return out;
    }

    void stop() { m_server.stop(); }

    static QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }
    static QByteArray pngDataURL(const QImage& image)
    {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return "data:image/png;base64," + png.toBase64();
    }

private:
    QString refusalOf(const Request& request) const
    {
        if (request.method != "POST")
            return QStringLiteral("not a POST");
        if (request.headers.value("authorization") != "Bearer " + m_token.toUtf8())
            return QStringLiteral("wrong bearer");
        if (request.path == QLatin1String("/serve")) {
            static const QRegularExpression uuid(
                QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
            if (!uuid.match(QString::fromLatin1(request.headers.value("x-request-id"))).hasMatch())
                return QStringLiteral("no request identifier");
            if (request.headers.value("content-type") != "application/json")
                return QStringLiteral("not JSON");
            QJsonParseError error{};
            if (!QJsonDocument::fromJson(request.body, &error).isObject())
                return QStringLiteral("the body is no JSON object");
        } else if (request.path == QLatin1String("/result") || request.path == QLatin1String("/cancel")) {
            if (request.headers.value("content-type") != "text/plain" || request.body.isEmpty())
                return QStringLiteral("no request id");
        } else
            return QStringLiteral("unknown path");
        return {};
    }

    tlstest::Response answer(const tlstest::Request& received)
    {
        Request request;
        request.method = received.method;
        request.path = received.path;
        request.headers = received.headers;
        request.body = received.body;
        request.refusal = refusalOf(request);
        m_requests.append(request);

        Answer reply;
        if (!m_queued.value(request.path).isEmpty())
            reply = m_queued[request.path].takeFirst();
        else if (!request.refusal.isEmpty())
            reply = {request.refusal == QLatin1String("wrong bearer") ? 401 : 422,
                     json({{QStringLiteral("detail"), request.refusal}})};
        else
            reply = standardAnswer(request);
        return {reply.status, reply.body, reply.contentType, reply.hold, reply.declaredLength};
    }

    Answer standardAnswer(const Request& request)
    {
        if (request.path == QLatin1String("/cancel"))
            return {200, "cancelled", "text/plain"};
        if (request.path == QLatin1String("/serve")) {
            const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
            m_jobs[id] = {QJsonDocument::fromJson(request.body).object(), 0};
            return {408, json({{QStringLiteral("request_id"), id}})};
        }
        const QString id = QString::fromUtf8(request.body);
        auto job = m_jobs.find(id);
        if (job == m_jobs.end())
            return {404, json({{QStringLiteral("detail"), QStringLiteral("No such request.")}})};
        if (job->second.polls++ < m_pollsBeforeResult)
            return {408, json({{QStringLiteral("request_id"), id}})};
        const QJsonObject asked = job->second.request;
        m_jobs.erase(job);
        QJsonArray output;
        const int count = std::clamp(asked.value(QStringLiteral("num_outputs")).toInt(1), 1, 4);
        for (int i = 0; i < count; ++i)
            output.append(QString::fromLatin1(pngDataURL(pictureFor(asked, i))));
        const qint64 seed = asked.value(QStringLiteral("seed")).toInteger(-1) >= 0
            ? asked.value(QStringLiteral("seed")).toInteger()
            : 1000000 + (++m_seedCounter) * 7919;
        return {200, json({{QStringLiteral("output"), output},
                           {QStringLiteral("log"), QStringLiteral("Using seed: %1").arg(seed)}})};
    }

    // The design given (or a plain field) in warm tones, a band per output.
    static QImage pictureFor(const QJsonObject& asked, int index)
    {
        QImage picture;
        const QByteArray design = QByteArray::fromBase64(asked.value(QStringLiteral("image")).toString().toLatin1());
        if (!design.isEmpty())
            picture.loadFromData(design);
        const int width = std::clamp(asked.value(QStringLiteral("width")).toInt(512), 16, 2048);
        const int height = std::clamp(asked.value(QStringLiteral("height")).toInt(512), 16, 2048);
        if (picture.isNull()) {
            picture = QImage(width, height, QImage::Format_RGB32);
            picture.fill(QColor(240, 240, 240));
        }
        picture = picture.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                const int grey = qGray(line[x]);
                line[x] = qRgb(std::min(255, grey / 2 + 120), std::min(255, grey / 2 + 50 + 30 * index), grey / 3);
            }
        }
        QPainter painter(&picture);
        painter.fillRect(QRect(0, picture.height() - 8, picture.width(), 8), QColor(200, 60, 30));
        return picture;
    }

    struct Job
    {
        QJsonObject request;
        int polls = 0;
    };

    QString m_token;
    QHash<QString, QList<Answer>> m_queued;
    std::map<QString, Job> m_jobs;
    QList<Request> m_requests;
    int m_pollsBeforeResult = 1;
    int m_seedCounter = 0;
    // Last, so that it goes first: no request comes after the rest is gone.
    tlstest::TLSTestServer m_server;
};

} // namespace fakeaiservice
