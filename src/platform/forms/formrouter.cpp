#include "formrouter.h"

#include "form.h"
#include "platform/app/application.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace karvo {

// --- EventRelay -------------------------------------------------------------

EventRelay::EventRelay(Form *form, QObject *control, const QString &event)
    : QObject(form), m_form(form), m_control(control), m_event(event)
{
}

void EventRelay::fire()
{
    if (m_control)
        m_form->fire(m_control, m_event);
}

void EventRelay::fireSection(int section)
{
    if (m_control)
        m_form->fireTitleClick(m_control, section);
}

// --- FormRouter -------------------------------------------------------------

namespace {

Form *formOf(QWidget *widget)
{
    return qobject_cast<Form *>(widget->window());
}

// Key events go to the window's focus widget (to the window itself when it has
// none) and, when ignored, on to its parents; only the first delivery counts.
bool isKeyReceiver(Form *form, QWidget *widget)
{
    QWidget *focus = form->focusWidget();
    return focus ? widget == focus : widget == form;
}

// A window that a Form opens but that is no Form itself (the platform's print,
// file and message dialogs, the host's own boxes shown over a Form) takes the
// one UI font too, unless it chose its own: windows do not inherit their
// parent's font.
void adoptUiFont(QWidget *widget)
{
    if (!widget->isWindow() || qobject_cast<Form *>(widget) || widget->testAttribute(Qt::WA_SetFont))
        return;
    for (QWidget *owner = widget->parentWidget(); owner; owner = owner->parentWidget())
        if (qobject_cast<Form *>(owner)) {
            widget->setFont(uiFont());
            return;
        }
}

} // namespace

FormRouter::FormRouter(QObject *parent) : QObject(parent)
{
    setObjectName(QStringLiteral("qt_karvo_form_router"));
}

namespace {
QPointer<FormRouter> &theRouter()
{
    static QPointer<FormRouter> router;
    return router;
}
} // namespace

void FormRouter::release()
{
    delete theRouter().data();
}

void FormRouter::ensure()
{
    QPointer<FormRouter> &router = theRouter();
    if (router || !qApp)
        return;
    router = new FormRouter(qApp);
    qApp->installEventFilter(router);
    connect(qApp, &QApplication::focusChanged, router.data(), &FormRouter::focusChanged);
}

bool FormRouter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Polish:
        if (watched->isWidgetType())
            adoptUiFont(static_cast<QWidget *>(watched));
        return false;
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        break;
    default:
        return false;
    }
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    Form *form = formOf(widget);
    if (!form)
        return false;

    switch (event->type()) {
    case QEvent::KeyPress:
        return isKeyReceiver(form, widget) && form->processKeyPress(widget, static_cast<QKeyEvent *>(event));
    case QEvent::ShortcutOverride:
        return isKeyReceiver(form, widget)
               && form->processShortcutOverride(widget, static_cast<QKeyEvent *>(event));
    case QEvent::ContextMenu:
        return form->processContextMenu(widget, static_cast<QContextMenuEvent *>(event));
    default:
        return form->processMouse(widget, static_cast<QMouseEvent *>(event));
    }
}

void FormRouter::focusChanged(QWidget *, QWidget *now)
{
    // Focus leaving for another window (or none) is the window being
    // deactivated: its controls keep their state, no exit handler runs.
    if (!now)
        return;
    if (Form *form = formOf(now))
        form->focusMoved(now);
}

} // namespace karvo
