#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class GXTemplatesManager;

// What the version check asks of the design-set catalogue.
class GXGalleryVersionCatalog
{
public:
    virtual ~GXGalleryVersionCatalog() = default;
    // The online collection's version text, or nothing when it could not
    // be had; the completion may run before the call returns.
    virtual void checkDesignCollectionVersionNumber(std::function<void(const std::optional<QString>&)> completion) = 0;
    // Updates the set list; the completion follows the update.
    virtual void updateDesignCollection(std::function<void()> completion) = 0;
    virtual bool firstLaunch() const = 0;
    // Whether the catalogue lists the set.
    virtual bool hasSet(const QString& setId) const = 0;
};

// The catalogue of the running application.
class GXTemplatesManagerVersionCatalog : public GXGalleryVersionCatalog
{
public:
    explicit GXTemplatesManagerVersionCatalog(GXTemplatesManager& manager)
        : m_manager(manager)
    {
    }
    void checkDesignCollectionVersionNumber(std::function<void(const std::optional<QString>&)> completion) override;
    void updateDesignCollection(std::function<void()> completion) override;
    bool firstLaunch() const override;
    bool hasSet(const QString& setId) const override;

private:
    GXTemplatesManager& m_manager;
};

// The gallery's check of the online collection's version and its news
// prompts, without a window. A new collection version updates the set list;
// a new data version that the user has not silenced asks for the news
// dialog, at most once a run.
//
// The version text is read twice, by its leading number: "12.5" is
// collection version 12.5 and data version 12; a text without a leading
// number is collection version 0 and has no data version.
//
// Main thread only.
class GXGalleryVersionCheck : public QObject
{
    Q_OBJECT

public:
    static inline const QString CurrentGalleryVersion = QStringLiteral("CurrentGalleryVersion");
    static inline const QString AIServerChanged = QStringLiteral("AIServerChanged");
    static inline const QString LatestNoDisturbDataVersionUpdate = QStringLiteral("LatestNoDisturbDataVersionUpdate");
    static inline const QString SubscribeFormNoDisturb = QStringLiteral("SubscribeFormNoDisturb");
    // The news window's answer when the user clicked a design set in the page.
    static constexpr int kNewsResponseSetClicked = -1002;
    static constexpr int kPromptDelayMilliseconds = 5000;

    // What the gallery does for the check.
    struct Hooks
    {
        // The section data's refresh pass.
        std::function<void()> refreshCollectionData;
        // Shows the news dialog (allowSubscribeForm: the sign-up form may
        // take the page's place); the window calls newsDialogEnded() when it
        // ends.
        std::function<void(const QString& versionText, bool allowSubscribeForm)> showNewsDialog;
        // Shows the request-a-set sheet with the do-not-disturb box.
        std::function<void()> showRequestSetDialog;
        // Runs work after a delay on the main thread; a QTimer unless set.
        std::function<void(int milliseconds, std::function<void()> work)> performAfterDelay;
    };

    GXGalleryVersionCheck(GXGalleryVersionCatalog& catalog, Hooks hooks, QObject* parent = nullptr);

    static double collectionVersion(const QString& versionText);
    static std::optional<qint64> dataVersion(const QString& versionText);

    // Asks the catalogue for the version unless a check runs or a prompt was
    // asked for in this run.
    void checkVersionsUpdate();
    bool isVersionUpdateChecked() const { return m_isVersionUpdateChecked; }
    bool isVersionUpdateChecking() const { return m_versionUpdateChecking; }

    // The prompts: each asks at most once a run.
    void promptNewsDialogWithDataVersionNumber(const QString& versionText);
    void promptNewsDialogOrSubscribeFormWithDataVersionNumber(const QString& versionText);
    void promptSubscribeFormWithDataVersionNumber(const QString& versionText);

    // The version handed to the news window: the silenced data version when
    // one is stored, else the text's data version less one (a text without
    // one counts as 1).
    static QString newsDialogVersion(const QString& versionText);

    // What the news window said when it ended.
    struct NewsAnswer
    {
        int response = 0;
        bool noDisturb = false;
        bool subscribeFormActive = false;
        QString externalRefId;
    };
    // Stores the user's do-not-disturb choice and refreshes the sections.
    // Answers the set to bring forward when the user clicked one in the page:
    // the reference's part after its last "." (all of it without one) as a
    // set folder, only when that is a plain set folder the catalogue lists.
    std::optional<QString> newsDialogEnded(const QString& versionText, const NewsAnswer& answer);

private:
    void versionAnswered(const std::optional<QString>& versionText);
    void later(int milliseconds, std::function<void()> work);

    GXGalleryVersionCatalog& m_catalog;
    Hooks m_hooks;
    bool m_versionUpdateChecking = false;
    bool m_isVersionUpdateChecked = false;
};
