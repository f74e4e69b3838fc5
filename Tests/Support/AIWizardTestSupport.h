#pragma once

// What the AI wizard's tests share, with the application or without it: a
// service that answers when the test says so, a document with results in
// its history, and a picture of one colour as PNG data.

#include "Sources/Core3/Document/GX3Document.h"
#include "Sources/Window/AIWizard/GXAIWizardWindow.h"
#include "Tests/Sources/Core3/Core3TestSupport.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QSize>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <utility>

namespace aiwizardtest {

// The wizard's service that answers nothing by itself: it counts the
// requests, names them `<prefix>-1`, `<prefix>-2` …, keeps the last request's
// answer callbacks for the test to call and the requests whose tasks were
// closed. Its requests are the parameters as they stand unless `prepare`
// changes them.
struct AnsweringService
{
    explicit AnsweringService(QString prefix)
        : prefix(std::move(prefix))
    {
    }

    QString prefix;
    int served = 0;
    QStringList closed;
    GXAIWizardService::AnswerCallback result;
    GXAIWizardService::AnswerCallback error;
    std::function<QVariantMap(const QVariantMap&)> prepare = [](const QVariantMap& parameters) { return parameters; };

    GXAIWizardService service()
    {
        GXAIWizardService s;
        s.serveData = [this](const QVariantMap&, GXAIWizardService::AnswerCallback onResult,
                             GXAIWizardService::AnswerCallback onError) {
            ++served;
            result = std::move(onResult);
            error = std::move(onError);
            return QStringLiteral("%1-%2").arg(prefix).arg(served);
        };
        s.cancel = [](const QString&) {};
        s.closeTaskForRequestID = [this](const QString& id) { closed << id; };
        s.unavailableReason = [] { return QString(); };
        s.prepareRequest = [this](GX3Document&, GX3Layer*, const QVariantMap& parameters) {
            return prepare(parameters);
        };
        return s;
    }
};

// A 500 × 500 document with `count` results, each an opaque and a
// transparent picture of `pictureSize`, the prompt of each its number.
inline std::unique_ptr<GX3Document> documentWithResults(int count, const QSize& pictureSize = QSize(64, 64))
{
    auto document = std::make_unique<GX3Document>();
    document->setSize(QSizeF(500, 500));
    document->addLayer(core3test::rectangleLayer(QRectF(10, 10, 100, 100)));
    QImage opaque(pictureSize, QImage::Format_ARGB32);
    opaque.fill(QColor(10, 120, 200));
    QImage clear(pictureSize, QImage::Format_ARGB32);
    clear.fill(QColor(10, 120, 200, 100));
    for (int i = 0; i < count; ++i) {
        document->aiGeneratedHistoryArray().append(
            {{GX3Document::key_params, QVariantMap{{QStringLiteral("prompt"), QString::number(i)}}},
             {GX3Document::key_images, QVariantList{opaque, clear}},
             {GX3Document::key_imageIndex, 0}});
    }
    return document;
}

// A picture of `size` filled with `color`, as PNG data (a style preset's
// picture).
inline QByteArray pngOfColor(const QColor& color, const QSize& size)
{
    QImage picture(size, QImage::Format_ARGB32);
    picture.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return data;
}

} // namespace aiwizardtest
