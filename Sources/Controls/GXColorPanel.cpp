#include "Sources/Controls/GXColorPanel.h"

#include <QColorDialog>
#include <QMetaObject>

namespace {

struct PanelState
{
    QPointer<QColorDialog> panel;
    QPointer<QObject> delegate;
    QPointer<QObject> client;
    bool settingColor = false;
};

PanelState& state()
{
    static PanelState shared;
    return shared;
}

} // namespace

QColorDialog* GXColorPanel::sharedColorPanel()
{
    PanelState& s = state();
    if (!s.panel) {
        s.panel = new QColorDialog();
        s.panel->setAttribute(Qt::WA_DeleteOnClose, false);
        s.panel->setOption(QColorDialog::ShowAlphaChannel, true);
        s.panel->setOption(QColorDialog::NoButtons, true);
        s.panel->setModal(false);
        // The panel shows beside the document and leaves its keys there: the
        // person clicks into it to type a colour.
        s.panel->setAttribute(Qt::WA_ShowWithoutActivating, true);
        QObject::connect(s.panel, &QColorDialog::currentColorChanged, [](const QColor& color) {
            PanelState& st = state();
            // Our own hand-over sets the colour; that is no pick.
            if (st.settingColor)
                return;
            QObject* receiver = st.client ? st.client.data() : st.delegate.data();
            if (receiver)
                QMetaObject::invokeMethod(receiver, "colorChangedByPanel", Qt::DirectConnection, Q_ARG(QColor, color));
        });
    }
    return s.panel;
}

bool GXColorPanel::exists()
{
    return !state().panel.isNull();
}

QObject* GXColorPanel::delegate()
{
    return state().delegate;
}

void GXColorPanel::setDelegate(QObject* delegate)
{
    state().delegate = delegate;
}

QObject* GXColorPanel::client()
{
    return state().client;
}

void GXColorPanel::setClient(QObject* client, const QColor& color)
{
    PanelState& s = state();
    s.client = client;
    if (!client)
        return;
    QColorDialog* panel = sharedColorPanel();
    s.settingColor = true;
    panel->setCurrentColor(color);
    s.settingColor = false;
    // An open panel that the document window covers comes back in front of
    // it when a well takes it over; the keys stay where they were.
    panel->show();
    panel->raise();
}

void GXColorPanel::updateClientColor(QObject* client, const QColor& color)
{
    PanelState& s = state();
    if (!client || s.client != client || !s.panel)
        return;
    // Shown or closed, the panel stays as it is; only its colour follows.
    s.settingColor = true;
    s.panel->setCurrentColor(color);
    s.settingColor = false;
}
