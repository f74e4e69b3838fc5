#pragma once

#include <QColor>
#include <QPointer>

class QColorDialog;
class QObject;

// The one colour panel of the application: a non-modal colour dialog with
// alpha that serves one client at a time. A colour well that activates
// takes it over (the panel's previous delegate, a gradient stop editor,
// stops hearing it); the client hears every colour the user picks.
class GXColorPanel
{
public:
    GXColorPanel() = delete;

    // Made on first request and kept for the process (main thread only).
    static QColorDialog* sharedColorPanel();
    static bool exists();

    // The object that applies the panel's colours when no well is the client
    // (the gradient stop editor); a well's activation clears it.
    static QObject* delegate();
    static void setDelegate(QObject* delegate);

    // The client that receives the picked colours: its colorChangedByPanel(QColor)
    // slot is called. Null releases the panel.
    static QObject* client();
    // Brings the panel to the front for its new client, without taking the
    // keyboard from the window the person works in.
    static void setClient(QObject* client, const QColor& color);
    // The client's colour changed from elsewhere (another layer selected):
    // the panel shows it, but a closed panel stays closed.
    static void updateClientColor(QObject* client, const QColor& color);
};
