#pragma once

#include "Sources/Application/GXApplicationServices.h"
#include "Sources/Core3/Document/GX3DocumentServices.h"

#include <QString>

class GX3Document;
class QWidget;

// A document window's AI wizard, as the window opens it: made for one of the
// two window layouts, shown modally over the document window. The document
// (closing) and the application delegate (quitting) ask it whether a request
// is running and close it. The window is given a factory that makes one for
// a layout name; without a factory there is no wizard.
class GXAIWizardWindowController : public GXAIWizardInterface, public GXAIWizardController
{
public:
    // The two window layouts: the normal wizard and the in-house master
    // wizard.
    static inline const QString AIWizardWindow = QStringLiteral("AIWizardWindow");
    static inline const QString AIWizardMasterWindow = QStringLiteral("AIWizardMasterWindow");
    // User-defaults key: the layout shown last, written by the wizard when
    // it shows.
    static inline const QString RecentAIWindowNibName = QStringLiteral("RecentAIWindowNibName");

    ~GXAIWizardWindowController() override = default;

    // The layout this wizard was made for.
    virtual QString windowNibName() const = 0;
    // Shows the wizard for the document, modal to the window, and records
    // its layout under RecentAIWindowNibName.
    virtual void showDialogForDocument(GX3Document* document, QWidget* modalForWindow) = 0;

    // Both callers' questions have the same answers.
    bool isRequestInProgress() const override = 0;
    bool isWindowVisible() const override = 0;
    void performClose() override = 0;
};
