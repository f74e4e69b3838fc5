// Entry point of the benchmarks: an application object on the offscreen
// platform (fonts and images need one; the widget benchmarks need a widget
// application), the named value transformers the application registers at
// start-up (the inspectors' bindings convert through them), then Google
// Benchmark. A benchmark that stops with an error (a missing texture, a font
// that gave no outlines) makes the run fail, so that `make bench` never
// passes with figures missing.
//
// The offscreen platform has no window manager: for every window that asks
// for size hints, a raise or a grab it says that it does not support them.
// Those notices are counted and told in one line at the end, instead of
// thousands of lines that say the same.
#include "Sources/Environment/GXValueTransformers.h"
#include "Tests/Support/TestPaths.h"

#include <QApplication>
#include <QMap>
#include <QMutex>
#include <QStandardPaths>
#include <QStringList>
#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

class FailureCountingReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& reports) override
    {
        for (const Run& run : reports)
            if (run.error_occurred)
                ++failures;
        ConsoleReporter::ReportRuns(reports);
    }
    int failures = 0;
};

// What the offscreen platform said it does not support, and how often.
struct OffscreenNotices
{
    QMutex lock;
    QMap<QString, qint64> counts;
    QtMessageHandler next = nullptr;
};

OffscreenNotices& offscreenNotices()
{
    static OffscreenNotices notices;
    return notices;
}

void countOffscreenNotices(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    static const QString prefix = QStringLiteral("This plugin does not support ");
    OffscreenNotices& notices = offscreenNotices();
    if (type == QtWarningMsg && message.startsWith(prefix)) {
        const QMutexLocker locked(&notices.lock);
        ++notices.counts[message.mid(prefix.size())];
        return;
    }
    if (notices.next)
        notices.next(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

void tellOffscreenNotices()
{
    OffscreenNotices& notices = offscreenNotices();
    const QMutexLocker locked(&notices.lock);
    if (notices.counts.isEmpty())
        return;
    QStringList told;
    for (auto it = notices.counts.cbegin(); it != notices.counts.cend(); ++it)
        told << QStringLiteral("%1 (%2 times)").arg(it.key()).arg(it.value());
    std::fprintf(stderr, "The offscreen platform has no window manager and ignored: %s\n",
                 qPrintable(told.join(QStringLiteral(", "))));
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestPaths::useSourceResources();
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        offscreenNotices().next = qInstallMessageHandler(countOffscreenNotices);
    GXValueTransformers::registerNamedValueTransformers();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    FailureCountingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    tellOffscreenNotices();
    if (reporter.failures > 0) {
        std::fprintf(stderr, "%d benchmark(s) could not run\n", reporter.failures);
        return 1;
    }
    return 0;
}
