// Entry point of the benchmarks: an application object on the offscreen
// platform (fonts and images need one; the widget benchmarks need a widget
// application), then Google Benchmark. A benchmark that stops with an error
// (a missing texture, a font that gave no outlines) makes the run fail, so
// that `make bench` never passes with figures missing.
#include "Tests/Support/TestPaths.h"

#include <QApplication>
#include <QStandardPaths>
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

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestPaths::useSourceResources();
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    FailureCountingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.failures > 0) {
        std::fprintf(stderr, "%d benchmark(s) could not run\n", reporter.failures);
        return 1;
    }
    return 0;
}
