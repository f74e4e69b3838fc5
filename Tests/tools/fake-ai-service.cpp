// gx_fake_ai_service: the test stand-in of the AI image service as a program,
// for trying the AI wizard by hand and for end-to-end tests. It listens on
// 127.0.0.1 with a certificate made for the run and writes that certificate
// where the application's trust setting can name it:
//
//   gx_fake_ai_service --token TOKEN --certificate FILE [--port N] [--polls N]
//                      [--fail STATUS] [--detail TEXT]
//
// then start the application with
//   GLYPHEX_AI_SERVICE_URL=https://127.0.0.1:N/ GLYPHEX_AI_ACCESS_TOKEN=TOKEN
//   GLYPHEX_AI_TRUSTED_CERTIFICATES=FILE
// It prints "listening on https://127.0.0.1:N/" once it is ready. With
// --fail every "serve" is answered with that status and {"detail": TEXT}.

#include "Tests/Support/FakeAIService.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption token(QStringLiteral("token"), QStringLiteral("The bearer token to accept."),
                                   QStringLiteral("token"));
    const QCommandLineOption certificate(QStringLiteral("certificate"),
                                         QStringLiteral("Where to write the service's certificate (PEM)."),
                                         QStringLiteral("file"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("The port (0: a free one)."),
                                  QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption polls(QStringLiteral("polls"), QStringLiteral("Polls answered 408 before the result."),
                                   QStringLiteral("count"), QStringLiteral("1"));
    const QCommandLineOption fail(QStringLiteral("fail"), QStringLiteral("Answer every request with this status."),
                                  QStringLiteral("status"));
    const QCommandLineOption detail(QStringLiteral("detail"), QStringLiteral("The failure's detail text."),
                                    QStringLiteral("text"), QStringLiteral("The service failed."));
    parser.addOptions({token, certificate, port, polls, fail, detail});
    parser.process(application);
    if (!parser.isSet(token) || !parser.isSet(certificate)) {
        std::fprintf(stderr, "--token and --certificate are needed\n");
        return 2;
    }

    fakeaiservice::FakeAIService service(parser.value(token), 0);
    service.setPollsBeforeResult(parser.value(polls).toInt());
    if (!service.listen(quint16(parser.value(port).toUInt()))) {
        std::fprintf(stderr, "cannot listen\n");
        return 1;
    }
    QSaveFile file(parser.value(certificate));
    if (!file.open(QIODevice::WriteOnly) || file.write(service.certificatePem()) < 0 || !file.commit()) {
        std::fprintf(stderr, "cannot write the certificate\n");
        return 1;
    }
    if (parser.isSet(fail)) {
        // Every serve fails; queue plenty.
        for (int i = 0; i < 1000; ++i)
            service.queue(QStringLiteral("/serve"),
                          {parser.value(fail).toInt(),
                           fakeaiservice::FakeAIService::json({{QStringLiteral("detail"), parser.value(detail)}})});
    }
    std::printf("listening on %s\n", qPrintable(service.baseURL()));
    std::fflush(stdout);
    return application.exec();
}
