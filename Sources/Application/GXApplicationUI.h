#pragma once

#include "Platform/AppKit/DocumentController.h"
#include "Sources/Application/GXApplicationServices.h"
#include "Sources/Window/GXCommandTarget.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

class GX3DocumentController;
class GXWindowController;
class QNetworkAccessManager;
class QPushButton;

// The application's windows side: the platform application's services on
// Qt, the questions and panels of the document controller, one window per
// document, and the quit that asks and waits. It is the last target the
// menus' commands reach (the application's own commands).
class GXApplicationUI : public QObject,
                        public GXApplicationPlatform,
                        public DocumentControllerDelegate,
                        public GXCommandTarget
{
    Q_OBJECT
public:
    explicit GXApplicationUI(QObject* parent = nullptr);
    ~GXApplicationUI() override;

    GX3DocumentController& controller() const { return *m_controller; }

    // Launch in order: the delegate's two launch steps, then the autosaved
    // untitled documents, the files and URLs named, and an untitled document
    // when none opened.
    void launch(const QStringList& files, const QList<QUrl>& urls);
    // Files and URLs handed over later (by a second launch).
    void openFilesAndURLs(const QStringList& files, const QList<QUrl>& urls);
    bool openFile(const QString& path);

    // File > Quit: waits for AI requests, asks about unsaved changes, then
    // ends the loop.
    void requestQuit();
    // The quit once nothing holds it up: the question about unsaved
    // changes, then the end of the loop.
    void finishQuit();
    GXWindowController* windowForDocument(Document* document) const;

    // ---- GXApplicationPlatform
    void setAppearance(const QString& appearanceName) override;
    void installFontPanelAccessory(bool webFontsBrowser) override;
    void setColorPanelShowsAlpha(bool showsAlpha) override;
    void appendAuthoringMenuItems(const QList<MenuItem>& items) override;
    void performAfterDelay(int milliseconds, std::function<void()> work) override;
    bool openExternalURL(const QUrl& url) override;
    void checkVersionFile(const QUrl& url, bool quietly) override;
    // What a version file's text says, against the running version: the
    // newer version, or empty when there is none (or the text is no version).
    static QString newerVersionIn(const QByteArray& versionFile, const QString& runningVersion);
    static bool colorPanelShowsAlpha();

    // ---- GXCommandTarget: the authoring build's wizard-layout switch.
    bool validateCommand(const QByteArray& action, GXCommandState& state) override;
    void performCommand(const QByteArray& action, QObject* sender) override;

    // ---- DocumentControllerDelegate
    CloseAnswer shouldCloseEditedDocument(Document* document) override;
    QString savePathForDocument(Document* document, Document::SaveOperation operation, QString* type) override;
    void presentError(const QString& message) override;

private:
    void documentAdded(Document* document);
    void documentRemoved(Document* document);
    void openPanel();
    void report(const Status& status);

    std::unique_ptr<GX3DocumentController> m_controller;
    QHash<Document*, QPointer<GXWindowController>> m_windows;
    QList<MenuItem> m_authoringItems;
    QPointer<QWidget> m_enableWebFontsView;
    bool m_terminated = false;
    QNetworkAccessManager* m_network = nullptr;
};
