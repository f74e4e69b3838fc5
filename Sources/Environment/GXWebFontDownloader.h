#pragma once

#include "Platform/Foundation/Result.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

// Fetches the font files of web-font variants into the container's
// "Google Fonts" folder (GXWorkspace::getSandboxGoogleFontsPath()).
//
// A variant's file is named after the catalogue's family and variant
// ("Open Sans-700italic.ttf"), cleaned to a plain file name, never after the
// address it comes from. A file that is already there is used at once;
// otherwise it is downloaded over https, checked to be a font and only then
// put in place (never over an existing file). The result is announced with
// fontAvailable(); the web-font accessory hands it to the font manager.
//
// Main thread only: downloads complete on this object's thread.
class GXWebFontDownloader : public QObject
{
    Q_OBJECT

public:
    explicit GXWebFontDownloader(QObject* parent = nullptr);
    // Aborts the downloads that still run; they announce nothing.
    ~GXWebFontDownloader() override;

    // The TLS settings of the downloads; the platform's defaults unless set.
    void setSslConfiguration(const QSslConfiguration& configuration);

    // "<family>-<variant>.<ext>" with every character but ASCII letters,
    // digits, space, '-' and '_' replaced by '_'; <ext> is the address's
    // extension when it is "ttf" or "otf", else "ttf". Refused when the family
    // or the variant is empty or cleans to nothing.
    static Result<QString> localFileNameForVariant(const QString& family, const QString& variant,
                                                   const QString& fontUrlString);
    // That name inside the "Google Fonts" folder (confined to it).
    static Result<QString> localPathForVariant(const QString& family, const QString& variant,
                                               const QString& fontUrlString);
    // The address fetched for a catalogue address: scheme "https", the host
    // (and port) and path kept, user, query and fragment dropped. Invalid for
    // an address without host.
    static QUrl downloadUrlForPath(const QString& fontUrlString);

    enum class Outcome {
        Present, // the file is there; fontAvailable() has been sent
        Started, // a download runs; fontAvailable() or downloadFailed() follows
        Refused, // no usable address or name; downloadFailed() has been sent
    };
    // Makes the file of one variant of a family description available.
    Outcome downloadFont(const QVariantMap& familyDescription, const QString& variant);
    // The same from its parts: the family name, the variant name and the
    // address that the catalogue gives for that variant.
    Outcome downloadFontWithPath(const QString& fontUrlString, const QString& family, const QString& variant);

    // Aborts every running download; aborted downloads announce nothing and
    // leave no file behind.
    void cancelAllDownloads();
    int runningDownloads() const { return static_cast<int>(m_downloads.size()); }

    // True when the data is a scalable font that the text system can use.
    static bool isFontData(const QByteArray& data);

    // Font files larger than this are refused (the largest families the
    // service offers are some tens of megabytes).
    static constexpr qint64 kMaximumFontFileSize = 64 * 1024 * 1024;

signals:
    void fontAvailable(const QString& localPath);
    void downloadFailed(const QString& family, const QString& variant, const QString& description);

private:
    struct Download
    {
        QString family;
        QString variant;
        QString localPath;
        QByteArray data;
        bool tooLarge = false;
    };

    void handleReadyRead(QNetworkReply* reply);
    void handleFinished(QNetworkReply* reply);
    Status storeFontFile(const QByteArray& data, const QString& localPath);
    void fail(const QString& family, const QString& variant, const QString& description);
    QNetworkAccessManager& network();

    std::optional<QSslConfiguration> m_sslConfiguration;
    QNetworkAccessManager* m_network = nullptr;
    QHash<QNetworkReply*, Download> m_downloads;
};
