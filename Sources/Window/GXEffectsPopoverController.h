#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

// A pane of a pop-over: the view it shows and the window controller it
// works for.
class GXInspectorViewController : public QObject
{
    Q_OBJECT

public:
    // Takes the view over.
    explicit GXInspectorViewController(QWidget* contentView, QObject* parent = nullptr);
    ~GXInspectorViewController() override;

    QWidget* view() const { return m_view; }
    QObject* windowController() const { return m_windowController; }
    void setWindowController(QObject* controller) { m_windowController = controller; }

private:
    QPointer<QWidget> m_view;
    QPointer<QObject> m_windowController;
};

// The process-wide effects pop-over: one Qt::Popup window that hosts a
// pane next to the control that asked for it (an effect row's settings
// button, the effect buttons of the shadow, glow, inner-shadow and stroke
// sections). A second request from a control with the tag of the shown
// pop-over closes it. Main thread only.
class GXEffectsInspectorController : public QObject
{
    Q_OBJECT

public:
    // The pop-overs of the effect sections; their panes come with the
    // effect pop-overs of the inspector panels and open nothing until then.
    static inline const QString shadowIdentifier = QStringLiteral("SHADOW_ID");
    static inline const QString glowIdentifier = QStringLiteral("GLOW_ID");
    static inline const QString innerShadowIdentifier = QStringLiteral("INNER_SHADOW_ID");
    static inline const QString strokeIdentifier = QStringLiteral("STROKE_ID");

    explicit GXEffectsInspectorController(QObject* parent = nullptr);
    ~GXEffectsInspectorController() override;

    // The application's controller, made on first use.
    static GXEffectsInspectorController* shared();

    // The pop-over window (made on first use).
    QWidget* popover();
    bool isShown() const;
    // The tag of the control the shown pop-over belongs to; -1 when none
    // is shown.
    int visibleTag() const { return isShown() ? m_visibleTag : -1; }
    // The pane shown (or last shown).
    GXInspectorViewController* contentViewController() const { return m_content; }

    // False while the pop-over is shown for a control of the sender's tag.
    bool shouldShowPopoverForSender(const QObject* sender) const;
    // Closes the pop-over when shouldShowPopoverForSender answers false;
    // otherwise hands the pane the window controller, makes it the
    // pop-over's content (the pop-over takes it over), sizes the pop-over to
    // its view and shows it next to the sender.
    void togglePopoverWithViewController(GXInspectorViewController* controller, QWidget* sender,
                                         QObject* windowController = nullptr);
    // The pop-overs of the effect sections by identifier; none of them has
    // a pane yet, so nothing opens.
    void showPopoverWithIdentifier(const QString& identifier, QWidget* sender);
    void close();
    // A window controller that goes takes its pane along (its bindings
    // start from the controller).
    void windowControllerWillClose(QObject* windowController);

    // The size of the pop-over's content.
    QSize contentSize() const;
    void setContentSize(const QSize& size);

signals:
    void popoverDidClose();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showNextTo(QWidget* sender);

    QPointer<QWidget> m_popover;
    QPointer<GXInspectorViewController> m_content;
    int m_visibleTag = -1;
};
