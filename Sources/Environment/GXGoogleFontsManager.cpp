/*
 * Fetches the web-font service's catalogue over HTTPS and then answers questions about its
 * families from memory. The catalogue queries pass through checkFontsLoaded(), which calls
 * loadFonts() when there is no catalogue yet; the caller gets an empty answer or -1 and asks again
 * after googleFontsManagerDidLoadFonts. Incoming data collects in m_responseWebData,
 * handleFinished() sorts out how the request ended, and handleBody() fills m_fontsArray or reports
 * an error. m_reply marks the current request, and signals of other replies are ignored. A failure
 * leaves the manager unloaded, so a later query tries again.
 */
#include "Sources/Environment/GXGoogleFontsManager.h"

#include "Platform/Foundation/UserDefaults.h"
#include "Sources/Environment/EnvironmentLogging.h"
#include "Sources/Environment/GXServiceSettingsReader.h"
#include "Sources/Environment/GXWorkspace.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <utility>

namespace {

const QString kHostKey = QStringLiteral("GXGoogleFontsHost");
const QString kApiKeyKey = QStringLiteral("GXGoogleFontsAPIKey");
const QString kMakerWebSiteKey = QStringLiteral("GXMakerWebSiteURL");
const char* const kHostVariable = "GLYPHEX_WEBFONTS_HOST";
const char* const kApiKeyVariable = "GLYPHEX_WEBFONTS_API_KEY";

const QString kCataloguePath = QStringLiteral("/webfonts/v1/webfonts");

// A catalogue that does not arrive within this time is given up; the user
// can open the list again to retry.
constexpr int kTransferTimeoutMilliseconds = 60 * 1000;

// One row of the table that both name conversions use, each in its own direction. The weight is
// the start of a variant name, as "700" is of "700italic"; the face is the English name, also used
// as the key for its translation.
struct VariantPair
{
    const char* weight;
    const char* face;
};

// The order matters: a prefix test walks it, and "ExtraLight" must be
// tried before "Light", "Bold" before "ExtraBold" cannot match it wrongly.
constexpr VariantPair kVariantPairs[] = {
    {"100", "Thin"},     {"200", "ExtraLight"}, {"300", "Light"},
    {"regular", "Regular"}, {"500", "Medium"}, {"600", "SemiBold"},
    {"700", "Bold"},     {"800", "ExtraBold"},  {"900", "Black"},
};

QString localized(const char* key)
{
    return QCoreApplication::translate("Localizable", key);
}

// The key goes into the query of the request: it must not be able to add
// parameters or change the path, whatever the settings hold.
bool isPlausibleApiKey(const QString& key)
{
    if (key.isEmpty() || key.size() > 256)
        return false;
    // These characters need no percent-encoding, so the key stands in the request's address just
    // as it was configured, and handleFinished() can find it there as plain text.
    for (const QChar c : key) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
                        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-') || c == QLatin1Char('_');
        if (!ok)
            return false;
    }
    return true;
}

// "host" or "host:port" and nothing else (no user, path or query).
QUrl catalogueUrlForHost(const QString& host)
{
    const QString trimmed = host.trimmed();
    if (trimmed.isEmpty())
        return QUrl();
    // The scheme is put in front so that the setting is parsed as host and port. A setting with a
    // scheme of its own is refused, since its remainder lands in the path.
    const QUrl parsed(QStringLiteral("https://") + trimmed, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty() || !parsed.userInfo().isEmpty() || parsed.hasQuery()
        || parsed.hasFragment() || !(parsed.path().isEmpty() || parsed.path() == QLatin1String("/")))
        return QUrl();
    // Built anew from host and port alone: "host:8443/" becomes https on port 8443 with
    // kCataloguePath. A missing port is -1, which setPort() takes as the scheme's default.
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(parsed.host());
    url.setPort(parsed.port());
    url.setPath(kCataloguePath);
    return url;
}

} // namespace

GXGoogleFontsManager::ServiceSettings GXGoogleFontsManager::ServiceSettings::fromDefaults()
{
    // Nothing is validated here; loadFonts() checks host and key before use and leaves out an
    // unusable referer.
    ServiceSettings settings;
    settings.host = GXServiceSettingsReader::setting(kHostVariable, kHostKey);
    settings.apiKey = GXServiceSettingsReader::setting(kApiKeyVariable, kApiKeyKey);
    settings.referer = GXWorkspace::userDefaults().stringForKey(kMakerWebSiteKey).trimmed();
    return settings;
}

GXGoogleFontsManager::GXGoogleFontsManager(QObject* parent) : QObject(parent) {}

GXGoogleFontsManager::~GXGoogleFontsManager()
{
    // Aborting while the object is still whole lets the reply's finished() reach handleFinished(),
    // which schedules the reply's deletion.
    cancelLoading();
}

GXGoogleFontsManager& GXGoogleFontsManager::sharedGoogleFontsManager()
{
    // Owned by the application object, so that its network objects go away
    // before Qt's own; made again should a test run outlive one.
    static QPointer<GXGoogleFontsManager> shared;
    if (!shared)
        shared = new GXGoogleFontsManager(QCoreApplication::instance());
    return *shared;
}

void GXGoogleFontsManager::setServiceSettings(const ServiceSettings& settings)
{
    // Pinned settings replace the defaults as a whole, empty fields included, from the next
    // request on; one already running keeps its own.
    m_pinnedSettings = settings;
}

void GXGoogleFontsManager::setSslConfiguration(const QSslConfiguration& configuration)
{
    m_sslConfiguration = configuration;
}

QNetworkAccessManager& GXGoogleFontsManager::network()
{
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    return *m_network;
}

void GXGoogleFontsManager::loadFonts()
{
    // One request at a time, and none after a success. A failed attempt leaves both unset, so a
    // later call starts afresh.
    if (m_isLoaded || m_reply)
        return;

    const ServiceSettings settings = m_pinnedSettings ? *m_pinnedSettings : ServiceSettings::fromDefaults();
    QUrl url = catalogueUrlForHost(settings.host);
    if (!url.isValid() || !isPlausibleApiKey(settings.apiKey)) {
        qCWarning(lcWebFonts) << "The web-font service is not configured (host or key missing or malformed)";
        // Reported later, so that a caller that asks again from the report
        // does not recurse into this request.
        QTimer::singleShot(0, this, [this] {
            emit googleFontsManagerConnectionError(this, tr("The web-font service is not configured."));
        });
        return;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("key"), settings.apiKey);
    query.addQueryItem(QStringLiteral("sort"), QStringLiteral("alpha"));
    url.setQuery(query);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/xml; charset=utf-8"));
    const QUrl referer(settings.referer, QUrl::StrictMode);
    if (referer.isValid() && (referer.scheme() == QLatin1String("https") || referer.scheme() == QLatin1String("http")))
        request.setRawHeader("Referer", referer.toEncoded());
    // Qt aborts the reply when no data moves for 60 seconds; handleFinished() then reports a
    // connection error.
    request.setTransferTimeout(kTransferTimeoutMilliseconds);
    if (m_sslConfiguration)
        request.setSslConfiguration(*m_sslConfiguration);

    m_responseWebData.clear();
    QNetworkReply* reply = network().get(request);
    m_reply = reply;
    // Each reply reports only while it is the current one: a cancelled or
    // superseded request can never write into the body of a later one.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] {
        if (reply != m_reply)
            return;
        m_responseWebData += reply->readAll();
        if (m_responseWebData.size() > kMaximumCatalogueSize) {
            qCWarning(lcWebFonts) << "The web-font catalogue is too large; giving up";
            // abort() emits finished() at once, so the mark must be set before it for
            // handleFinished() to tell this abort from a network failure. The size is tested after
            // each piece, and a body of exactly kMaximumCatalogueSize passes.
            reply->setProperty("glyphexTooLarge", true);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { handleFinished(reply); });
}

// Ends the request silently: listeners get no signal, and a later query may start a new one.
void GXGoogleFontsManager::cancelLoading()
{
    if (!m_reply)
        return;
    QNetworkReply* reply = m_reply;
    m_reply = nullptr; // before abort(): its finished() then counts as stale
    m_responseWebData.clear();
    reply->abort();
}

void GXGoogleFontsManager::handleFinished(QNetworkReply* reply)
{
    // Comes before the test for the current reply so that cancelled ones are freed too, and is
    // deferred because the reply is still emitting its signal.
    reply->deleteLater();
    if (reply != m_reply)
        return;
    // Cleared before a signal goes out, so that a listener calling loadFonts() from its slot is
    // not turned away by the guard there.
    m_reply = nullptr;

    if (reply->property("glyphexTooLarge").toBool()) {
        m_responseWebData.clear();
        emit googleFontsManagerConnectionError(this, tr("The web-font catalogue is too large."));
        return;
    }
    m_responseWebData += reply->readAll();
    const QByteArray body = std::exchange(m_responseWebData, QByteArray());

    // The status is tested before error(), because Qt reports refusals such as 403 as errors as
    // well, and the branch below would hide the code and the service's explanation. Without an
    // HTTP answer, as for an unknown host, the attribute is invalid and the error branch takes
    // over.
    const QVariant statusAttribute = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (statusAttribute.isValid() && statusAttribute.toInt() != 200) {
        const int status = statusAttribute.toInt();
        qCWarning(lcWebFonts) << "The web-font catalogue request answered status" << status;
        emit googleFontsManagerDidReceiveBadStatusCode(this, status);
        // The service explains its refusals in the body; a catalogue in a
        // refused answer is not trusted.
        handleBody(body, false);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        // Qt's error texts quote the address, and the address holds the key.
        QString description = reply->errorString();
        const QUrl url = reply->request().url();
        description.replace(url.toString(), url.toString(QUrl::RemoveQuery));
        description.replace(url.toString(QUrl::FullyEncoded), url.toString(QUrl::RemoveQuery));
        // A last pass for the key standing outside the complete address. The log line below gets
        // the error code instead of the text.
        const QString key = QUrlQuery(url).queryItemValue(QStringLiteral("key"));
        if (!key.isEmpty())
            description.replace(key, QStringLiteral("…"));
        qCWarning(lcWebFonts) << "The web-font catalogue request failed:" << reply->error();
        emit googleFontsManagerConnectionError(this, description);
        return;
    }
    handleBody(body, true);
}

// With statusOk true each path ends in a signal, so a listener is not left waiting. With statusOk
// false the status code has already been reported, so just an error object is looked for and an
// unreadable body ends quietly.
void GXGoogleFontsManager::handleBody(const QByteArray& body, bool statusOk)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        if (statusOk) {
            // Left silent, the panel would wait for a catalogue forever.
            qCWarning(lcWebFonts) << "The web-font catalogue is not a JSON object";
            emit googleFontsManagerDidReceiveErrorDescription(this, QStringLiteral("Google Fonts Error"));
        }
        return;
    }
    const QJsonObject object = document.object();
    if (statusOk && object.contains(QLatin1String("items"))) {
        const QJsonValue items = object.value(QLatin1String("items"));
        if (!items.isArray()) {
            qCWarning(lcWebFonts) << "The web-font catalogue's items are not a list";
            emit googleFontsManagerDidReceiveErrorDescription(this, QStringLiteral("Google Fonts Error"));
            return;
        }
        for (const QJsonValue& item : items.toArray()) {
            // Only descriptions can be shown; anything else in the list is skipped.
            if (item.isObject())
                m_fontsArray.append(item.toObject().toVariantMap());
        }
        // Set before the signal, so that a listener's queries are answered from the list instead
        // of starting another load. An empty items list counts as loaded too, with 0 families.
        m_isLoaded = true;
        qCInfo(lcWebFonts) << "Web-font catalogue loaded:" << m_fontsArray.size() << "families";
        emit googleFontsManagerDidLoadFonts(this);
        return;
    }
    if (object.contains(QLatin1String("error"))) {
        // Missing or mistyped fields turn into 0 and an empty text. A code of 400 with the message
        // "Bad key" gives "Google Fonts Error: Bad key [400]".
        const QJsonObject error = object.value(QLatin1String("error")).toObject();
        const int code = error.value(QLatin1String("code")).toInt();
        const QString message = error.value(QLatin1String("message")).toString();
        const QString description = message.isEmpty()
                                        ? QStringLiteral("Google Fonts Error")
                                        : QStringLiteral("Google Fonts Error: %1 [%2]").arg(message).arg(code);
        emit googleFontsManagerDidReceiveErrorDescription(this, description);
        return;
    }
    if (statusOk) {
        qCWarning(lcWebFonts) << "The web-font catalogue holds neither items nor an error";
        emit googleFontsManagerDidReceiveErrorDescription(this, QStringLiteral("Google Fonts Error"));
    }
}

// Does not wait for the network: after false, the outcome arrives by signal.
bool GXGoogleFontsManager::checkFontsLoaded()
{
    if (m_isLoaded)
        return true;
    loadFonts();
    return false;
}

qsizetype GXGoogleFontsManager::numberOfFontFamilies()
{
    // -1 says that the catalogue is not there yet, while 0 is a loaded catalogue without families.
    return checkFontsLoaded() ? m_fontsArray.size() : -1;
}

QVariantMap GXGoogleFontsManager::fontFamilyDescAtIndex(qsizetype index)
{
    if (!checkFontsLoaded() || index < 0 || index >= m_fontsArray.size())
        return {};
    return m_fontsArray.at(index);
}

QStringList GXGoogleFontsManager::availableFontFamilies()
{
    QStringList families;
    if (!checkFontsLoaded())
        return families;
    families.reserve(m_fontsArray.size());
    // A family without a name still adds an empty string, which keeps positions equal to the
    // indexes of fontFamilyDescAtIndex().
    for (const QVariantMap& description : std::as_const(m_fontsArray))
        families.append(description.value(QStringLiteral("family")).toString());
    return families;
}

QList<QVariantMap> GXGoogleFontsManager::availableFontFamiliesForCategory(const QString& category)
{
    if (!checkFontsLoaded())
        return {};
    // Null asks for the whole catalogue; an empty but non-null category selects the families whose
    // category is missing or empty. Positions in a filtered list are not catalogue indexes.
    if (category.isNull())
        return m_fontsArray;
    QList<QVariantMap> result;
    for (const QVariantMap& description : std::as_const(m_fontsArray)) {
        if (description.value(QStringLiteral("category")).toString() == category)
            result.append(description);
    }
    return result;
}

QStringList GXGoogleFontsManager::availableVariantsOfFontFamilyAtIndex(qsizetype index)
{
    if (!checkFontsLoaded() || index < 0 || index >= m_fontsArray.size())
        return {};
    return m_fontsArray.at(index).value(QStringLiteral("variants")).toStringList();
}

QStringList GXGoogleFontsManager::availableFontCategories()
{
    if (!checkFontsLoaded())
        return {};
    // Collected in order of first appearance and then kept, which works because the catalogue does
    // not change once it has loaded.
    if (m_collectedFontCategories.isEmpty()) {
        for (const QVariantMap& description : std::as_const(m_fontsArray)) {
            const QString category = description.value(QStringLiteral("category")).toString();
            if (!m_collectedFontCategories.contains(category))
                m_collectedFontCategories.append(category);
        }
    }
    return m_collectedFontCategories;
}

// "700italic" matches the "700" row: the base becomes "Bold", the rest "italic", and the result
// "Bold Italic", each word translated. Plain "italic" matches no row and gives "Italic". A
// remainder other than italic is dropped, and a name that matches nothing comes back unchanged.
QString GXGoogleFontsManager::displayNameForVariantName(const QString& variantName)
{
    const VariantPair* found = nullptr;
    for (const VariantPair& pair : kVariantPairs) {
        if (variantName.startsWith(QLatin1String(pair.weight))) {
            found = &pair;
            break;
        }
    }
    QString base = variantName;
    QString rest = variantName;
    if (found) {
        base = localized(found->face);
        rest.remove(QLatin1String(found->weight));
    }
    if (rest.compare(QLatin1String("italic"), Qt::CaseInsensitive) != 0)
        return base;
    return found ? QStringLiteral("%1 %2").arg(base, localized("Italic")) : localized("Italic");
}

// "BoldItalic" matches the "Bold" row and gives "700" plus the lower-cased rest, so "700italic";
// "Bold" alone gives "700", and "Italic" matches no row and gives "italic". The comparison uses
// the English faces, so a translated display name is not recognized.
QString GXGoogleFontsManager::faceNameToVariantName(const QString& faceName)
{
    const VariantPair* found = nullptr;
    for (const VariantPair& pair : kVariantPairs) {
        if (faceName.startsWith(QLatin1String(pair.face))) {
            found = &pair;
            break;
        }
    }
    QString result = faceName;
    QString rest = faceName;
    if (found) {
        result = QString::fromLatin1(found->weight);
        rest.remove(QLatin1String(found->face));
    }
    if (!rest.isEmpty())
        result = found ? result + rest.toLower() : rest.toLower();
    return result;
}
