#pragma once

#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

class QNetworkAccessManager;

// The catalogue of the web-font service: the font families it offers, their
// categories and variants, downloaded once per instance and kept for the
// instance's life.
//
// A family description is one element of the catalogue's "items" array as
// the service sent it: "family" (string), "category" (string), "variants"
// (list of names such as "regular", "italic", "700", "700italic") and
// "files" (variant name -> address of the variant's font file).
//
// Every query that needs the catalogue starts the download when it is not
// there yet and answers "nothing" (an empty answer, -1 for the count) until
// it has arrived; the reports below tell when it did.
//
// The service's address and API key are settings (see ServiceSettings); the
// key is never logged and never appears in a reported error text.
//
// Main thread only: the request is started here and its completion arrives
// on this object's thread.
class GXGoogleFontsManager : public QObject
{
    Q_OBJECT

public:
    // Where the catalogue comes from. The request is
    // https://<host>/webfonts/v1/webfonts?key=<apiKey>&sort=alpha.
    struct ServiceSettings
    {
        QString host;    // a host name, optionally with ":port"
        QString apiKey;  // the service's key; a secret
        QString referer; // the maker's web-site address, sent as "Referer"

        // The environment ("GLYPHEX_WEBFONTS_HOST", "GLYPHEX_WEBFONTS_API_KEY")
        // wins over the user defaults ("GXGoogleFontsHost", "GXGoogleFontsAPIKey"),
        // both trimmed (GXServiceSettingsReader);
        // the referer is the maker's web site ("GXMakerWebSiteURL").
        static ServiceSettings fromDefaults();
    };

    explicit GXGoogleFontsManager(QObject* parent = nullptr);
    ~GXGoogleFontsManager() override;

    // The process-wide instance, made on first use.
    static GXGoogleFontsManager& sharedGoogleFontsManager();

    // Pins the service settings (tests, tools); without it every request
    // reads ServiceSettings::fromDefaults() afresh.
    void setServiceSettings(const ServiceSettings& settings);
    // The TLS settings of the request (the trusted certificates); the
    // platform's defaults unless set.
    void setSslConfiguration(const QSslConfiguration& configuration);

    // Starts the catalogue request unless the catalogue is loaded or a
    // request is running. A request that cannot be made (no settings) is
    // reported as a connection error, after this call has returned.
    void loadFonts();
    // Aborts a running request; the instance goes back to idle, reports
    // nothing and may load again.
    void cancelLoading();

    // True when loaded; otherwise starts loadFonts() and answers false.
    bool checkFontsLoaded();

    bool isLoaded() const { return m_isLoaded; }
    bool isLoading() const { return m_reply != nullptr; }

    // The count of families when loaded, else -1.
    qsizetype numberOfFontFamilies();
    // The description at the index; empty when not loaded or out of range.
    QVariantMap fontFamilyDescAtIndex(qsizetype index);
    // The "family" of every description, in catalogue order; empty when not loaded.
    QStringList availableFontFamilies();
    // The descriptions whose "category" equals the name exactly (all of them
    // for a null name), in catalogue order; empty when not loaded.
    QList<QVariantMap> availableFontFamiliesForCategory(const QString& category);
    // The "variants" of the description at the index; empty when not loaded.
    QStringList availableVariantsOfFontFamilyAtIndex(qsizetype index);
    // Category names in order of first appearance; empty when not loaded.
    QStringList availableFontCategories();

    // "700" -> "Bold", "700italic" -> "Bold Italic", "italic" -> "Italic";
    // a name of no known weight comes back as it is.
    static QString displayNameForVariantName(const QString& variantName);
    // The face of a PostScript name ("BoldItalic") -> "700italic";
    // "Regular" -> "regular", "Book" -> "book".
    static QString faceNameToVariantName(const QString& faceName);

    // Bodies larger than this are refused: a catalogue of every family the
    // service has is a few megabytes.
    static constexpr qint64 kMaximumCatalogueSize = 64 * 1024 * 1024;

    // Reads the body of the catalogue's answer (`statusOk`: it came with
    // status 200), stores a catalogue and reports as below. The request's
    // completion hands its body here; the fuzz target does too.
    void handleBody(const QByteArray& body, bool statusOk);

signals:
    // A catalogue with items has been stored.
    void googleFontsManagerDidLoadFonts(GXGoogleFontsManager* manager);
    // The connection failed (or could not be made); the text is for people.
    void googleFontsManagerConnectionError(GXGoogleFontsManager* manager, const QString& description);
    // The service answered with a status other than 200.
    void googleFontsManagerDidReceiveBadStatusCode(GXGoogleFontsManager* manager, int statusCode);
    // The service answered with an error object: "Google Fonts Error: <message> [<code>]".
    void googleFontsManagerDidReceiveErrorDescription(GXGoogleFontsManager* manager, const QString& description);

private:
    void handleFinished(QNetworkReply* reply);
    QNetworkAccessManager& network();

    std::optional<ServiceSettings> m_pinnedSettings;
    std::optional<QSslConfiguration> m_sslConfiguration;
    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_responseWebData;
    QList<QVariantMap> m_fontsArray;
    QStringList m_collectedFontCategories;
    bool m_isLoaded = false;
};
