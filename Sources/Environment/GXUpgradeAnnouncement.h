#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QUrl>

#include <optional>

class QNetworkAccessManager;


// Whether the makers announce a new version: their flag page (the setting
// "DWAnnouncementURL", an https address) answers with the address of the
// page to show, or with nothing. The question is asked once, with a time-out
// of one second and without cached data, while the start-up prompt flag is
// clear and the preference GXEnvironment::showUpgradeAnnouncementDialog() is
// on. An answer of status 399 or lower whose body (at most kMaxFlagBytes)
// is one https address sets the flag and is announced with announce(); any
// other outcome ends silently (logged without the address).
//
// The page itself is fetched by loadPage() over https, bounded by
// kMaxPageBytes, for a simple page viewer.
//
// Main thread only: answers arrive on this object's thread.
class GXUpgradeAnnouncement : public QObject
{
    Q_OBJECT

public:
    static inline const QString flagPageKey = QStringLiteral("DWAnnouncementURL");
    static constexpr int kFlagTimeoutMilliseconds = 1000;
    static constexpr int kPageTimeoutMilliseconds = 15000;
    static constexpr qsizetype kMaxFlagBytes = 4096;
    static constexpr qsizetype kMaxPageBytes = 512 * 1024;

    explicit GXUpgradeAnnouncement(QObject* parent = nullptr);
    ~GXUpgradeAnnouncement() override;

    // The flag page's address from the settings; empty when there is none
    // or it is not an https address with a host.
    static QUrl flagPageAddress();
    // What a flag page's answer announces: the page for a status of 399 or
    // lower and a body of at most kMaxFlagBytes that is, trimmed, one https
    // address with a host; nothing otherwise.
    static std::optional<QUrl> announcedPage(int status, const QByteArray& body);

    void setSslConfiguration(const QSslConfiguration& configuration) { m_sslConfiguration = configuration; }

    // Asks the flag page unless `*startupPromptFlag` is set, the preference
    // is off or no flag page is set; true when the question was sent. The
    // flag must outlive the question.
    bool showDialogIfNeed(qint64* startupPromptFlag);
    bool isAsking() const { return m_flagReply != nullptr; }

    // Fetches the announced page; pageLoaded() or pageFailed() follows.
    void loadPage(const QUrl& page);

signals:
    void announce(const QUrl& page);
    // The flag page's question ended without an announcement.
    void nothingToAnnounce();
    void pageLoaded(const QByteArray& html);
    void pageFailed(const QString& error);

private:
    QNetworkReply* get(const QUrl& url, int timeoutMilliseconds);
    void flagAnswered();
    void pageAnswered();

    QNetworkAccessManager* m_network = nullptr;
    QPointer<QNetworkReply> m_flagReply;
    QPointer<QNetworkReply> m_pageReply;
    QByteArray m_flagBody;
    QByteArray m_pageBody;
    bool m_flagTooLong = false;
    bool m_pageTooLong = false;
    qint64* m_flag = nullptr;
    std::optional<QSslConfiguration> m_sslConfiguration;
};
