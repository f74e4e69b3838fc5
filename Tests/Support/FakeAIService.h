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

    explicit FakeAIService(QString token, int lifetimeSeconds = 120) : m_token(std::move(token))
    {
        const webfonttest::Credentials credentials = webfonttest::makeSelfSignedCredentials();
        m_certificatePem = credentials.certificatePem;
        m_certificate = QSslCertificate(credentials.certificatePem, QSsl::Pem);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(m_certificate);
        configuration.setPrivateKey(QSslKey(credentials.keyPem, QSsl::Ec, QSsl::Pem));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        m_server.setSslConfiguration(configuration);
        QObject::connect(&m_server, &QSslServer::pendingConnectionAvailable, &m_server, [this] { accept(); });
        if (lifetimeSeconds > 0) {
            m_deadline.setSingleShot(true);
            QObject::connect(&m_deadline, &QTimer::timeout, &m_server, [this] { stop(); });
            m_deadline.start(lifetimeSeconds * 1000);
        }
    }
    ~FakeAIService() { stop(); }

    bool listen(quint16 port = 0) { return m_server.listen(QHostAddress::LocalHost, port); }
    quint16 port() const { return m_server.serverPort(); }
    QString baseURL() const { return QStringLiteral("https://127.0.0.1:%1/").arg(port()); }
    QByteArray certificatePem() const { return m_certificatePem; }
    QSslConfiguration clientConfiguration() const
    {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setCaCertificates({m_certificate});
        configuration.setPeerVerifyMode(QSslSocket::VerifyPeer);
        return configuration;
    }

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

    void stop()
    {
        m_server.close();
        for (const QPointer<QSslSocket>& socket : std::as_const(m_sockets))
            if (socket)
                socket->abort();
        m_sockets.clear();
    }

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
    void accept()
    {
        while (m_server.hasPendingConnections()) {
            auto* socket = qobject_cast<QSslSocket*>(m_server.nextPendingConnection());
            if (!socket)
                continue;
            m_sockets.append(socket);
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer] {
                buffer->append(socket->readAll());
                if (buffer->size() > 96 * 1024 * 1024) {
                    socket->abort();
                    return;
                }
                // Several requests may come on one connection, one after the other.
                while (true) {
                    const qsizetype end = buffer->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const QByteArray head = buffer->left(end);
                    const QRegularExpression lengthField(QStringLiteral("(?im)^content-length:\\s*(\\d+)"));
                    const auto match = lengthField.match(QString::fromLatin1(head));
                    const qsizetype length = match.hasMatch() ? match.captured(1).toLongLong() : 0;
                    if (buffer->size() < end + 4 + length)
                        return;
                    const QByteArray body = buffer->mid(end + 4, length);
                    buffer->remove(0, end + 4 + length);
                    answer(socket, head, body);
                }
            });
            QObject::connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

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

    void answer(QSslSocket* socket, const QByteArray& head, const QByteArray& body)
    {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        Request request;
        request.method = requestLine.value(0);
        request.path = QUrl(QString::fromLatin1(requestLine.value(1))).path();
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        request.body = body;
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
        if (reply.hold)
            return;
        QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + " Status\r\n";
        response += "Content-Type: " + reply.contentType + "\r\n";
        const qsizetype length = reply.declaredLength >= 0 ? reply.declaredLength : reply.body.size();
        response += "Content-Length: " + QByteArray::number(length) + "\r\n\r\n";
        response += reply.body;
        socket->write(response);
        if (reply.declaredLength >= 0)
            socket->disconnectFromHost();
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
    QSslServer m_server;
    QSslCertificate m_certificate;
    QByteArray m_certificatePem;
    QTimer m_deadline;
    QHash<QString, QList<Answer>> m_queued;
    std::map<QString, Job> m_jobs;
    QList<Request> m_requests;
    QList<QPointer<QSslSocket>> m_sockets;
    int m_pollsBeforeResult = 1;
    int m_seedCounter = 0;
};

} // namespace fakeaiservice
