/*
 * Turns string properties set on a window's objects, such as OnClick holding a handler's name,
 * into calls of the window's own meta-methods. createForm walks the objects once and records each
 * pair of object and event in m_bindings. From then on an event arrives through a relay connected
 * to a signal, through one of the process functions, or from the window's own show, close and
 * destroy paths, and is looked up there before callMethod runs it. dispatch stands between
 * handlers and Qt's event code, so an exception is reported instead of thrown through it. The
 * modal level decides whether closing ends a showModal loop or only hides, minimizes or frees the
 * window.
 */
#include "form.h"

#include "formrouter.h"
#include "gridcolumns.h"
#include "platform/app/application.h"
#include "platform/app/exception.h"

#include <QAbstractButton>
#include <QAction>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>

namespace karvo {

namespace {

// Each string is both the dynamic property name looked for on the objects and the key in
// m_bindings, so the spelling must match what the windows set.
const QString kOnClick = QStringLiteral("OnClick");
const QString kOnDblClick = QStringLiteral("OnDblClick");
const QString kOnChange = QStringLiteral("OnChange");
const QString kOnEnter = QStringLiteral("OnEnter");
const QString kOnExit = QStringLiteral("OnExit");
const QString kOnKeyDown = QStringLiteral("OnKeyDown");
const QString kOnKeyPress = QStringLiteral("OnKeyPress");
const QString kOnTitleClick = QStringLiteral("OnTitleClick");
const QString kOnShow = QStringLiteral("OnShow");
const QString kOnCreate = QStringLiteral("OnCreate");
const QString kOnDestroy = QStringLiteral("OnDestroy");
const QString kOnClose = QStringLiteral("OnClose");

// Leaves out modifiers such as Qt::KeypadModifier, so that they do not keep a pressed key from
// matching a short-cut.
constexpr Qt::KeyboardModifiers kShiftMask =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Change signals, in order of preference; the first one the control has is used.
const char *const kChangeSignals[] = {
    "textChanged()",           "textChanged(QString)",   "valueChanged(double)",
    "valueChanged(int)",       "currentIndexChanged(int)", "dateTimeChanged(QDateTime)",
    "toggled(bool)",           "changed()",
};

// A function-local static is built on first use, so the order of static initialization does not
// matter. All windows share this one driver.
Form::ModalDriver &modalDriver()
{
    static Form::ModalDriver driver;
    return driver;
}

// Parameter types of a handler, written as moc writes them; "karvo::" is
// optional in the class's declaration.
QByteArray stripNamespace(QByteArray type)
{
    // Turns "karvo::CloseAction&" into "CloseAction&", the spelling the signature table in
    // findHandler uses.
    return type.replace("karvo::", "");
}

// Qt gives helper widgets inside its controls names like "qt_spinbox_lineedit". Those and unnamed
// widgets count as part of the nearest named ancestor (controlFor).
bool isInternalName(const QString &name)
{
    return name.isEmpty() || name.startsWith(QLatin1String("qt_"));
}

// Searches depth first in menu order and returns the first match, enabled or not; the caller
// decides what a disabled action means. An action that opens a submenu is never a match itself.
QAction *matchShortcut(QMenu *menu, int key, Qt::KeyboardModifiers shift)
{
    const QList<QAction *> actions = menu->actions();
    for (QAction *action : actions) {
        if (QMenu *sub = action->menu()) {
            if (QAction *found = matchShortcut(sub, key, shift))
                return found;
            continue;
        }
        const QList<QKeySequence> shortcuts = action->shortcuts();
        for (const QKeySequence &sequence : shortcuts) {
            if (sequence.isEmpty())
                continue;
            // Only the first chord of a sequence is compared: "Ctrl+K, Ctrl+C" already matches on
            // Ctrl+K.
            const QKeyCombination combination = sequence[0];
            if (virtualKey(combination.key(), combination.keyboardModifiers()) == key
                && (combination.keyboardModifiers() & kShiftMask) == shift)
                return action;
        }
    }
    return nullptr;
}

} // namespace

// Nothing is bound here: the derived class has not built its controls yet, and metaObject() would
// still be Form's, without the derived handlers. createForm does that later.
Form::Form(QWidget *parent) : QDialog(parent)
{
    FormRouter::ensure();
    watchParent();
}

// The child controls are deleted by the base class destructor, after the members of Form are gone.
// Their destroyed() lambdas use m_bindings and m_watched, so they must be disconnected first.
// OnDestroy is not run here, because the derived part that holds the handler no longer exists.
Form::~Form()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_watched))
        disconnect(connection);
    disconnect(m_parentWatch);
    disconnect(m_ownerWatch);
    qDeleteAll(m_relays);
    m_relays.clear();
}

// --- creation -----------------------------------------------------------------

void Form::createForm()
{
    // showModal and showEvent both call this, so a second call must do nothing. The flag is set
    // only after binding succeeded: when bindEvents throws, the next call tries again and skips
    // the pairs already bound.
    if (m_created)
        return;
    bindEvents();
    // One font for every window, unless the window chose its own.
    if (!testAttribute(Qt::WA_SetFont))
        setFont(uiFont());
    // Every grid sizes its columns to its content (gridcolumns.h).
    const QList<QTableView *> grids = findChildren<QTableView *>();
    for (QTableView *grid : grids)
        fitGridColumns(grid);
    m_created = true;
    // Binding errors reach the caller, but an exception from OnCreate is reported by dispatch, and
    // the window counts as created all the same.
    dispatch(this, [this] { callNotify(this, kOnCreate, this); });
}

// Binds `root` and everything below it, or the whole window when it is null. It may be called
// again for controls added later, since pairs already in m_bindings are skipped.
void Form::bindEvents(QObject *root)
{
    QObject *start = root ? root : this;
    QList<QObject *> objects{start};
    objects += start->findChildren<QObject *>();
    for (QObject *object : std::as_const(objects)) {
        if (qobject_cast<EventRelay *>(object))
            continue;
        const QList<QByteArray> names = object->dynamicPropertyNames();
        for (const QByteArray &property : names) {
            const QString event = QString::fromLatin1(property);
            Kind kind;
            if (!eventKind(event, &kind))
                continue;
            // An entry made by setEventHandler also counts, even one it has cleared, so a second
            // pass never brings the property's handler back.
            const auto found = m_bindings.constFind(object);
            if (found != m_bindings.constEnd() && found->contains(event))
                continue;   // bound before
            const QString handler = object->property(property.constData()).toString().trimmed();
            if (!handler.isEmpty())
                bindOne(object, event, handler);
        }
        // Checked while binding, so that a misspelt menu name shows when the window is created and
        // not at the first right click.
        const QString menuName = object->property("PopupMenu").toString().trimmed();
        if (!menuName.isEmpty() && !popupMenuOf(object))
            throw Exception(ErrorKind::ProgramFault, QStringLiteral("%1: the context menu \"%2\" of %3 does not exist")
                                .arg(QString::fromLatin1(metaObject()->className()), menuName,
                                     describe(object)));
        // The runtime looks the menus' short-cuts up itself, in its own order.
        if (auto *menu = qobject_cast<QMenu *>(object)) {
            // With the default context Qt would trigger the action by itself anywhere in the
            // window, before any key handler. Qt::WidgetShortcut limits that to the focused widget
            // the action belongs to.
            const QList<QAction *> actions = menu->actions();
            for (QAction *action : actions)
                action->setShortcutContext(Qt::WidgetShortcut);
        }
    }
}

// Also serves as the filter for bindEvents: a dynamic property whose name is not in the table is
// no event, and `kind` is then left untouched.
bool Form::eventKind(const QString &event, Kind *kind)
{
    static const QHash<QString, Kind> kinds = {
        {kOnClick, Kind::Notify},     {kOnDblClick, Kind::Notify}, {kOnChange, Kind::Notify},
        {kOnEnter, Kind::Notify},     {kOnExit, Kind::Notify},     {kOnShow, Kind::Notify},
        {kOnCreate, Kind::Notify},    {kOnDestroy, Kind::Notify},  {kOnKeyDown, Kind::KeyDown},
        {kOnKeyPress, Kind::KeyPress}, {kOnTitleClick, Kind::TitleClick}, {kOnClose, Kind::Close},
    };
    const auto it = kinds.constFind(event);
    if (it == kinds.constEnd())
        return false;
    *kind = *it;
    return true;
}

// Returns the index callMethod needs, or -1 with the reason in `error`, which may be null.
// Comparing the parameter types matters because callMethod passes untyped pointers: a handler of
// another shape would read its arguments wrongly.
int Form::findHandler(const QString &name, Kind kind, QString *error) const
{
    // These lists must agree with the argv arrays built by the call functions below. The key
    // events have two spellings because Qt::KeyboardModifiers is an alias of
    // QFlags<Qt::KeyboardModifier> and a class may declare either.
    static const QHash<int, QList<QList<QByteArray>>> signatures = {
        {int(Kind::Notify), {{"QObject*"}}},
        {int(Kind::KeyDown),
         {{"QObject*", "int&", "Qt::KeyboardModifiers"},
          {"QObject*", "int&", "QFlags<Qt::KeyboardModifier>"}}},
        {int(Kind::KeyPress), {{"QObject*", "QChar&"}}},
        {int(Kind::TitleClick), {{"QObject*", "int"}}},
        {int(Kind::Close), {{"QObject*", "CloseAction&"}}},
    };
    static const QHash<int, QString> expected = {
        {int(Kind::Notify), QStringLiteral("(QObject *Sender)")},
        {int(Kind::KeyDown), QStringLiteral("(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift)")},
        {int(Kind::KeyPress), QStringLiteral("(QObject *Sender, QChar &Key)")},
        {int(Kind::TitleClick), QStringLiteral("(QObject *Sender, int Column)")},
        {int(Kind::Close), QStringLiteral("(QObject *Sender, karvo::CloseAction &Action)")},
    };
    const QByteArray wanted = name.toLatin1();
    const QMetaObject *meta = metaObject();
    bool nameSeen = false;
    // From the most derived class up, so a descendant's handler wins.
    for (int i = meta->methodCount() - 1; i >= 0; --i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != wanted || method.methodType() == QMetaMethod::Signal
            || method.methodType() == QMetaMethod::Constructor)
            continue;
        // A method with the right name but other parameters does not end the search: a fitting
        // overload or a base class method may follow. It only changes the error text.
        nameSeen = true;
        QList<QByteArray> types = method.parameterTypes();
        for (QByteArray &type : types)
            type = stripNamespace(type);
        if (signatures.value(int(kind)).contains(types))
            return i;
    }
    if (error) {
        *error = nameSeen ? QStringLiteral("the handler does not take %1").arg(expected.value(int(kind)))
                          : QStringLiteral("the window has no such handler");
    }
    return -1;
}

QString Form::describe(QObject *control) const
{
    if (control == this)
        return QStringLiteral("the window");
    return control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                           : control->objectName();
}

// The handler is looked up before anything is connected, so an unknown name throws without leaving
// a relay or an entry behind.
void Form::bindOne(QObject *object, const QString &event, const QString &handlerName)
{
    Kind kind;
    if (!eventKind(event, &kind))
        throw Exception(ErrorKind::ProgramFault, QStringLiteral("Unknown event \"%1\"").arg(event));
    QString error;
    const int method = findHandler(handlerName, kind, &error);
    if (method < 0)
        throw Exception(ErrorKind::ProgramFault, QStringLiteral("%1: %2 of %3 is bound to \"%4\": %5")
                            .arg(QString::fromLatin1(metaObject()->className()), event, describe(object),
                                 handlerName, error));
    connectEvent(object, event, kind);
    Binding &binding = m_bindings[object][event];
    binding.handler = handlerName;
    binding.method = method;
    // callNotify prefers the function over the method, so one set earlier has to go.
    binding.function = nullptr;
}

// Connects the event once per object. A later rebinding only changes the Binding, which is looked
// up when the event fires. The entry in m_bindings is the mark that the connection exists; without
// it a second binding would add a second relay and run the handler twice.
void Form::connectEvent(QObject *object, const QString &event, Kind kind)
{
    const auto found = m_bindings.constFind(object);
    if (found != m_bindings.constEnd() && found->contains(event))
        return;   // connected before

    const QString className = QString::fromLatin1(metaObject()->className());
    auto unsupported = [&] {
        return Exception(ErrorKind::ProgramFault, QStringLiteral("%1: %2 of %3 (%4) is not supported")
                             .arg(className, event, describe(object),
                                  QString::fromLatin1(object->metaObject()->className())));
    };
    // Window events have no signal to connect: the form calls them itself from its create, show,
    // close and destroy paths.
    const bool windowEvent = event == kOnShow || event == kOnCreate || event == kOnDestroy || event == kOnClose;
    if (windowEvent) {
        if (object != this)
            throw unsupported();
    } else if (event == kOnClick && (qobject_cast<QAbstractButton *>(object) || qobject_cast<QAction *>(object))) {
        // The signal also covers clicks made by keyboard or by click(), which never appear as
        // mouse events on the control.
        auto *relay = new EventRelay(this, object, event);
        m_relays.append(relay);
        if (qobject_cast<QAction *>(object))
            connect(static_cast<QAction *>(object), &QAction::triggered, relay, &EventRelay::fire);
        else
            connect(static_cast<QAbstractButton *>(object), &QAbstractButton::clicked, relay, &EventRelay::fire);
    } else if (event == kOnChange) {
        // The choice is made at run time through the meta-object. A QSpinBox has both
        // textChanged(QString) and valueChanged(int); the text signal stands earlier in the list,
        // so it is used. A QCheckBox has neither and gets toggled(bool).
        const QMetaObject *meta = object->metaObject();
        int signal = -1;
        for (const char *signature : kChangeSignals) {
            signal = meta->indexOfSignal(signature);
            if (signal >= 0)
                break;
        }
        if (signal < 0)
            throw unsupported();
        auto *relay = new EventRelay(this, object, event);
        m_relays.append(relay);
        // The slot takes no arguments, so whatever the chosen signal carries is dropped and one
        // slot fits them all.
        connect(object, meta->method(signal), relay,
                relay->metaObject()->method(relay->metaObject()->indexOfSlot("fire()")));
    } else if (kind == Kind::TitleClick) {
        auto *view = qobject_cast<QTableView *>(object);
        if (!view)
            throw unsupported();
        auto *relay = new EventRelay(this, object, event);
        m_relays.append(relay);
        // QHeaderView emits sectionClicked only while its sections are clickable.
        view->horizontalHeader()->setSectionsClickable(true);
        connect(view->horizontalHeader(), &QHeaderView::sectionClicked, relay, &EventRelay::fireSection);
    } else if (!object->isWidgetType()) {
        // OnClick of other controls, OnDblClick, OnEnter, OnExit and the key
        // events come from the router and need a widget.
        throw unsupported();
    }
    watch(object);
    // Only reserves the entry; the caller fills in the method or function right after.
    m_bindings[object].insert(event, Binding{});
}

// The maps are keyed by raw pointer, so entries must go when the object does: a new object at the
// same address would inherit the old handlers. The window itself is left out, since its maps end
// with it.
void Form::watch(QObject *object)
{
    if (object == this || m_watched.contains(object))
        return;
    m_watched.insert(object, connect(object, &QObject::destroyed, this, [this](QObject *gone) {
                         m_bindings.remove(gone);
                         m_watched.remove(gone);
                     }));
}

// An entry with a negative method and no function counts as unbound. The pointer leads into
// m_bindings and may dangle once a handler rebinds something, so use or copy it before running
// one.
const Form::Binding *Form::binding(QObject *control, const QString &event) const
{
    const auto events = m_bindings.constFind(control);
    if (events == m_bindings.constEnd())
        return nullptr;
    const auto found = events->constFind(event);
    if (found == events->constEnd() || (found->method < 0 && !found->function))
        return nullptr;
    return &*found;
}

// --- handlers -----------------------------------------------------------------

bool Form::dispatch(QObject *sender, const std::function<void()> &action)
{
    // The action may delete the sender; handleException then gets null instead of a dangling
    // pointer.
    QPointer<QObject> guard(sender);
    try {
        action();
        return true;
    } catch (const EAbort &) {
    } catch (const std::exception &error) {
        app()->handleException(guard.data(), error);
    } catch (...) {
        app()->handleException(guard.data(), Exception(ErrorKind::ProgramFault, QStringLiteral("Unknown exception")));
    }
    return false;
}

bool Form::hasHandler(const QString &name) const
{
    // Only a method taking a single QObject* counts; one shaped for a key or close event is
    // reported as missing.
    return findHandler(name, Kind::Notify, nullptr) >= 0;
}

// Runs the handler outside dispatch, so its exceptions reach the caller.
void Form::invokeHandler(const QString &name, QObject *sender)
{
    QString error;
    const int method = findHandler(name, Kind::Notify, &error);
    if (method < 0)
        throw Exception(ErrorKind::ProgramFault, QStringLiteral("%1: \"%2\": %3")
                            .arg(QString::fromLatin1(metaObject()->className()), name, error));
    // Slot 0 is for the return value, which nobody reads; each further slot holds the address of
    // an argument.
    void *argv[] = {nullptr, &sender};
    callMethod(method, argv);
}

// Empty both for an unbound event and for one bound to a function, which has no name.
QString Form::boundHandler(QObject *control, const QString &event) const
{
    const Binding *found = binding(control, event);
    return found && !found->function ? found->handler : QString();
}

// The result keeps the function or method bound now, not the entry. A caller can therefore fetch
// the old handler, set a new one and call the old from it without looping.
NotifyEvent Form::eventHandler(QObject *control, const QString &event) const
{
    const Binding *found = binding(control, event);
    if (!found)
        return {};
    if (found->function)
        return found->function;
    const int method = found->method;
    QPointer<Form> self(const_cast<Form *>(this));
    return [self, method](QObject *sender) {
        // The function may outlive the window, in which case it does nothing.
        if (!self)
            return;
        void *argv[] = {nullptr, &sender};
        self->callMethod(method, argv);
    };
}

// Only events whose handler takes just the sender qualify, because a NotifyEvent has no place for
// a key, column or close action. An empty function leaves the event unbound.
void Form::setEventHandler(QObject *control, const QString &event, NotifyEvent handler)
{
    Kind kind;
    if (!eventKind(event, &kind) || kind != Kind::Notify)
        throw Exception(ErrorKind::ProgramFault, QStringLiteral("%1 cannot be bound to a function").arg(event));
    connectEvent(control, event, kind);
    Binding &binding = m_bindings[control][event];
    binding.handler.clear();
    binding.method = -1;
    binding.function = std::move(handler);
}

void Form::setEventHandler(QObject *control, const QString &event, const QString &handlerName)
{
    if (handlerName.isEmpty()) {
        Kind kind;
        if (!eventKind(event, &kind))
            throw Exception(ErrorKind::ProgramFault, QStringLiteral("Unknown event \"%1\"").arg(event));
        const auto events = m_bindings.find(control);
        // The entry is emptied, not removed: its presence tells connectEvent that the relay is
        // already connected.
        if (events != m_bindings.end() && events->contains(event))
            (*events)[event] = Binding{};
        return;
    }
    bindOne(control, event, handlerName);
}

// A bound handler is called directly, without asking whether the control is enabled and without
// toggling a checkable button; its exceptions reach the caller. Only an unbound button or action
// gets a real click.
void Form::clickControl(QObject *control)
{
    if (!control)
        throw Exception(ErrorKind::ProgramFault, QStringLiteral("clickControl: no control"));
    if (callNotify(control, kOnClick, control))
        return;
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        button->click();
    else if (auto *action = qobject_cast<QAction *>(control))
        action->trigger();
}

void Form::clickControl(const QString &name)
{
    QObject *control = findChild<QObject *>(name);
    if (!control)
        throw Exception(ErrorKind::ProgramFault, QStringLiteral("%1: no control named \"%2\"")
                            .arg(QString::fromLatin1(metaObject()->className()), name));
    clickControl(control);
}

// Returns whether a handler was bound and ran. Exceptions pass through, which setActiveControl
// relies on to keep the focus where it is.
bool Form::callNotify(QObject *control, const QString &event, QObject *sender)
{
    const Binding *found = binding(control, event);
    if (!found)
        return false;
    const Binding bound = *found;   // the handler may rebind the event
    if (bound.function) {
        bound.function(sender);
    } else {
        void *argv[] = {nullptr, &sender};
        callMethod(bound.method, argv);
    }
    return true;
}

// The handler gets the address of the caller's `key`. Setting it to 0 tells processKeyPress that
// the key is used up.
void Form::callKeyDown(QObject *control, int &key, Qt::KeyboardModifiers shift)
{
    const Binding *found = binding(control, kOnKeyDown);
    if (!found)
        return;
    QObject *sender = control;
    void *argv[] = {nullptr, &sender, &key, &shift};
    callMethod(found->method, argv);
}

void Form::callKeyPress(QObject *control, QChar &key)
{
    const Binding *found = binding(control, kOnKeyPress);
    if (!found)
        return;
    QObject *sender = control;
    void *argv[] = {nullptr, &sender, &key};
    callMethod(found->method, argv);
}

// A direct, synchronous call through the meta-object with no check of argument count or types;
// findHandler has matched those beforehand.
void Form::callMethod(int method, void **argv)
{
    QMetaObject::metacall(this, QMetaObject::InvokeMetaMethod, method, argv);
}

// Unlike callNotify, this keeps a handler's exception from travelling into the Qt code that
// delivered the event.
void Form::fire(QObject *control, const QString &event)
{
    dispatch(control, [&] { callNotify(control, event, control); });
}

void Form::fireTitleClick(QObject *control, int column)
{
    dispatch(control, [&] {
        const Binding *found = binding(control, kOnTitleClick);
        if (!found)
            return;
        QObject *sender = control;
        void *argv[] = {nullptr, &sender, &column};
        callMethod(found->method, argv);
    });
}

// --- focus and keys -----------------------------------------------------------

QWidget *Form::controlFor(QObject *object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto *widget = static_cast<QWidget *>(object);
    // The line edit inside a spin box named "amount" yields "amount". The climb stops at the
    // window, which may be the result; the focus functions treat that as no control.
    while (isInternalName(widget->objectName()) && !widget->isWindow() && widget->parentWidget())
        widget = widget->parentWidget();
    return widget;
}

// QWidget::focusWidget() remembers the focus child of an inactive window too, so this does not
// mean that the control has the keyboard now.
QWidget *Form::activeControl() const
{
    QWidget *control = controlFor(focusWidget());
    return control == this ? nullptr : control;
}

QMenu *Form::popupMenuOf(QObject *control) const
{
    if (!control)
        return nullptr;
    const QString name = control->property("PopupMenu").toString().trimmed();
    // Searched from the window, not from the control, so a menu may sit anywhere in this window
    // but not in another one.
    return name.isEmpty() ? nullptr : findChild<QMenu *>(name);
}

void Form::setActiveControl(QWidget *control)
{
    control = controlFor(control);
    if (control == this)
        control = nullptr;
    if (control) {
        if (control->window() != this)
            throw Exception(ErrorKind::ProgramFault, QStringLiteral("Cannot focus a control of another window"));
        // isVisibleTo asks whether the control would show once the window does, so the focus can
        // be chosen before the window is visible.
        if (!control->isEnabled() || !control->isVisibleTo(this))
            throw Exception(ErrorKind::ProgramFault, QStringLiteral("Cannot focus a disabled or invisible window"));
    }
    QWidget *current = activeControl();
    // Without a focus widget, the control entered last still has to get its OnExit.
    if (!current)
        current = m_entered;
    if (current == control)
        return;
    if (current)
        callNotify(current, kOnExit, current);   // may raise: the focus stays
    // Set before setFocus: the focus change may reach focusMoved, which then finds nothing new and
    // does not run OnExit and OnEnter a second time.
    m_entered = control;
    if (control) {
        control->setFocus(Qt::OtherFocusReason);
        callNotify(control, kOnEnter, control);
    } else if (QWidget *focus = focusWidget()) {
        focus->clearFocus();
    }
}

// Moves to the next control in the tab order that can take the focus and returns false when the
// chain leads back to the start. An exception from OnExit passes through and leaves the focus
// where it was.
bool Form::selectNextControl(bool forward)
{
    QWidget *start = focusWidget();
    if (!start)
        start = this;
    QWidget *const startControl = controlFor(start);
    QWidget *widget = start;
    // The chain is circular; the bound only guards against a broken chain.
    for (int steps = 0; steps < 100000; ++steps) {
        widget = forward ? widget->nextInFocusChain() : widget->previousInFocusChain();
        if (!widget || widget == start)
            return false;
        // A widget with a focus proxy only hands the focus on, and the proxy is in the chain
        // itself.
        if (widget == this || widget->window() != this || widget->focusProxy())
            continue;
        if (!(widget->focusPolicy() & Qt::TabFocus) || !widget->isEnabled() || !widget->isVisibleTo(this))
            continue;
        // Skips the other parts of a compound control. From a spin box's inner line edit, the spin
        // box itself is no step forward.
        if (start != this && controlFor(widget) == startControl)
            continue;
        setActiveControl(widget);
        return true;
    }
    return false;
}

// Here the focus has already moved, so a failing OnExit cannot hold it back as in
// setActiveControl. Each handler has its own dispatch, so OnEnter still runs after OnExit threw.
void Form::focusMoved(QWidget *now)
{
    QWidget *control = controlFor(now);
    if (control == this)
        control = nullptr;
    if (control == m_entered)
        return;
    QPointer<QWidget> previous = m_entered;
    // Updated before the handlers run, so a focus change made inside one is compared with the new
    // control.
    m_entered = control;
    if (previous)
        dispatch(previous, [&] { callNotify(previous, kOnExit, previous); });
    if (control) {
        QPointer<QWidget> entered(control);
        dispatch(control, [&] {
            if (entered)
                callNotify(entered, kOnEnter, entered);
        });
    }
}

// The nearest menu wins: for a grid on a panel the order is the grid's menu, the panel's, then the
// window's. Key 0 marks a used-up key and matches nothing.
QAction *Form::findShortcut(QWidget *control, int key, Qt::KeyboardModifiers shift) const
{
    if (key == 0)
        return nullptr;
    for (QWidget *widget = control; widget; widget = widget == this ? nullptr : widget->parentWidget()) {
        if (QMenu *menu = popupMenuOf(widget)) {
            if (QAction *action = matchShortcut(menu, key, shift))
                return action;
        }
    }
    return nullptr;
}

// Qt sends a ShortcutOverride before its own short-cut handling; accepting it makes the key arrive
// as an ordinary key press, which processKeyPress handles.
bool Form::processShortcutOverride(QWidget *receiver, QKeyEvent *event)
{
    if (m_synthesizing)
        return false;
    QWidget *control = controlFor(receiver);
    if (!findShortcut(control, virtualKey(event->key(), event->modifiers()), event->modifiers() & kShiftMask))
        return false;
    // Ask for the key press: the short-cut runs there, in the window's order.
    event->accept();
    return true;
}

// Order: menu short-cut, the window's OnKeyDown (with key preview), the control's OnKeyDown, then
// OnKeyPress in the same order. The first step that uses up the key ends the chain. True means the
// control must not see the event.
bool Form::processKeyPress(QWidget *receiver, QKeyEvent *event)
{
    if (m_synthesizing)
        return false;
    QWidget *control = controlFor(receiver);
    const Qt::KeyboardModifiers shift = event->modifiers() & kShiftMask;
    const int code = virtualKey(event->key(), event->modifiers());
    // When the window itself is the target, preview would run its handlers twice.
    const bool preview = m_keyPreview && control != this;
    bool consumed = false;
    QChar original;
    QChar typed;
    const bool completed = dispatch(control, [&] {
        if (QAction *action = findShortcut(control, code, shift)) {
            consumed = true;
            // A disabled action still uses up the key, so the handlers and the control do not get
            // it.
            if (action->isEnabled())
                action->trigger();
            return;
        }
        // A changed, nonzero code is passed on to the control's OnKeyDown, but the widget itself
        // still receives the event's original key.
        int key = code;
        if (preview) {
            callKeyDown(this, key, shift);
            if (key == 0) {
                consumed = true;
                return;
            }
        }
        callKeyDown(control, key, shift);
        if (key == 0) {
            consumed = true;
            return;
        }
        const QString text = event->text();
        // Keys without text, such as the arrows, have no OnKeyPress; nor has text longer than one
        // QChar.
        if (text.size() != 1)
            return;
        original = typed = text.at(0);
        if (preview) {
            callKeyPress(this, typed);
            if (typed.isNull()) {
                consumed = true;
                return;
            }
        }
        callKeyPress(control, typed);
        if (typed.isNull())
            consumed = true;
    });
    if (!completed)
        return true;   // a handler failed: the key is spent
    // When a handler turns "," into ".", the receiver gets a new key press with the text "." and
    // the original is dropped. m_synthesizing lets that press pass the two key functions above
    // untouched, so the handlers do not run on it again.
    if (!consumed && typed != original) {
        // A handler replaced the character: the control gets the new one.
        QKeyEvent replaced(QEvent::KeyPress, event->key(), event->modifiers(), QString(typed),
                           event->isAutoRepeat());
        m_synthesizing = true;
        QCoreApplication::sendEvent(receiver, &replaced);
        m_synthesizing = false;
        consumed = true;
    }
    return consumed;
}

bool Form::processContextMenu(QWidget *receiver, QContextMenuEvent *event)
{
    QMenu *menu = popupMenuOf(controlFor(receiver));
    if (!menu)
        return false;   // the control's own menu, or its parent's
    // popup() returns at once; the chosen action is triggered later from the event loop.
    menu->popup(event->globalPos());
    event->accept();
    return true;
}

// Whatever is not a double click is taken as a click, so the caller must pass only one event per
// click. Events without a bound handler return false and go on to the control.
bool Form::processMouse(QWidget *receiver, QMouseEvent *event)
{
    QWidget *control = controlFor(receiver);
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (event->button() != Qt::LeftButton || !binding(control, kOnDblClick))
            return false;
        fire(control, kOnDblClick);
        return true;
    }
    // Buttons report their clicks through clicked().
    if (event->button() != Qt::LeftButton || qobject_cast<QAbstractButton *>(control)
        || !binding(control, kOnClick) || !receiver->rect().contains(event->position().toPoint()))
        return false;
    fire(control, kOnClick);
    return true;
}

void Form::keyPressEvent(QKeyEvent *event)
{
    // Not QDialog's: Enter and Escape do only what the window binds to them.
    QWidget::keyPressEvent(event);
}

// --- showing and closing ------------------------------------------------------

Form::ModalDriver Form::setModalDriver(ModalDriver driver)
{
    // The previous driver is returned so that the caller can put it back; an empty one switches
    // driving off.
    ModalDriver previous = std::move(modalDriver());
    modalDriver() = std::move(driver);
    return previous;
}

// Sends callers that hold only a QDialog through the same creation and result handling as
// showModal.
int Form::exec()
{
    return showModal();
}

int Form::showModal()
{
    if (isVisible())
        throw Exception(ErrorKind::ProgramFault, QStringLiteral("Cannot make a visible window modal"));
    // Comes before the result is reset, so a modal result set in OnCreate does not count.
    createForm();
    m_modalResult = mrNone;
    // While this is above 0, accept, reject and closing go through setModalResult.
    ++m_modalLevel;
    QPointer<Form> guard(this);
    if (const ModalDriver driver = modalDriver()) {
        // The timer fires inside the loop that QDialog::exec() starts below. The driver then acts
        // in the user's place; if it leaves the window open, the window is cancelled so that the
        // loop can end.
        QTimer::singleShot(0, this, [this, driver] {
            QPointer<Form> self(this);
            dispatch(this, [&] { driver(this); });
            if (self && self->m_modalLevel > 0 && self->isVisible())
                self->setModalResult(mrCancel);
        });
    }
    QDialog::exec();
    // A handler may have deleted the window during the loop; no member may be touched then.
    if (!guard)
        return mrCancel;   // freed while it was shown
    --m_modalLevel;
    // The loop also ends when the window is merely hidden, with no result set; that counts as
    // cancelled.
    if (m_modalResult == mrNone)
        m_modalResult = mrCancel;
    const int result = m_modalResult;
    // release() only schedules the deletion, so the caller can still read the window's controls
    // right after showModal returns.
    if (m_releaseAfterModal) {
        m_releaseAfterModal = false;
        release();
    }
    return result;
}

// Outside a visible modal run this only stores the value. Otherwise OnClose is asked first,
// starting from caHide: caNone keeps the window open and clears the result, while each other
// action ends the loop.
void Form::setModalResult(int result)
{
    m_modalResult = result;
    if (result == mrNone || m_modalLevel == 0 || !isVisible())
        return;
    const CloseAction action = runOnClose(caHide);
    if (action == caNone) {
        m_modalResult = mrNone;
        return;
    }
    if (action == caFree)
        m_releaseAfterModal = true;
    QDialog::done(result);
}

// Without a modal loop the window is just hidden, and OnClose is not asked; reject goes through
// close() and does ask it.
void Form::accept()
{
    if (m_modalLevel > 0)
        setModalResult(mrOk);
    else
        hide();
}

void Form::reject()
{
    if (m_modalLevel > 0)
        setModalResult(mrCancel);
    else
        close();
}

// The handler changes `action` through its reference. With no handler the given action stands, and
// one that throws leaves it as it was at that moment, so failing does not by itself veto the
// close.
CloseAction Form::runOnClose(CloseAction action)
{
    dispatch(this, [&] {
        const Binding *found = binding(this, kOnClose);
        if (!found)
            return;
        QObject *sender = this;
        void *argv[] = {nullptr, &sender, &action};
        callMethod(found->method, argv);
    });
    return action;
}

void Form::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, for example when a minimized window is
    // restored; OnShow is not meant for those.
    if (event->spontaneous())
        return;
    // For windows opened with show(); showModal has already created the form, and there binding
    // errors go to its caller instead of being reported here.
    if (!m_created)
        dispatch(this, [this] { createForm(); });
    dispatch(this, [this] { callNotify(this, kOnShow, this); });
}

void Form::closeEvent(QCloseEvent *event)
{
    // The event is ignored because setModalResult does the closing itself through done(), or
    // leaves the window open when OnClose refuses.
    if (m_modalLevel > 0) {
        event->ignore();
        setModalResult(mrCancel);
        return;
    }
    // The window's own m_closeAction is the default that OnClose may change.
    switch (runOnClose(m_closeAction)) {
    case caNone:
        event->ignore();
        break;
    case caHide:
        event->accept();
        break;
    case caMinimize:
        event->ignore();
        showMinimized();
        break;
    case caFree:
        event->accept();
        release();
        break;
    }
}

bool Form::event(QEvent *event)
{
    // Runs OnDestroy while the derived object is still whole. The base class then deletes the
    // window while handling this event, so nothing may touch it after the return below.
    if (event->type() == QEvent::DeferredDelete)
        runOnDestroy();
    else if (event->type() == QEvent::ParentChange)
        watchParent();
    return QDialog::event(event);
}

// The deletion waits for the event loop, so a handler of this window may call it. OnDestroy then
// runs from event().
void Form::release()
{
    deleteLater();
}

// Deletes at once: neither the caller nor anything further up the call stack may use the window
// afterwards.
void Form::free()
{
    runOnDestroy();
    delete this;
}

// Ties the window's life to an object that need not be its parent, one at a time; null unties it.
// Since an owner does not delete the window as a parent does, free() is called when it goes.
void Form::setOwner(QObject *owner)
{
    disconnect(m_ownerWatch);
    m_ownerWatch = {};
    if (owner)
        m_ownerWatch = connect(owner, &QObject::destroyed, this, [this] { free(); });
}

void Form::runOnDestroy()
{
    if (m_destroyRan)
        return;
    // Set before the handler runs, so a handler that calls free() or release() does not start
    // OnDestroy again, and the several paths here run it only once.
    m_destroyRan = true;
    dispatch(this, [this] { callNotify(this, kOnDestroy, this); });
}

void Form::watchParent()
{
    // Called again on each change of parent; without dropping the old connection, the end of a
    // former parent would run OnDestroy on a window that lives on.
    disconnect(m_parentWatch);
    m_parentWatch = {};
    // A parent emits destroyed() before it deletes its children: the window is
    // still whole and can run its destroy handler.
    if (QObject *owner = parent())
        m_parentWatch = connect(owner, &QObject::destroyed, this, [this] { runOnDestroy(); });
}

// The counterpart of ensure() in the constructor; a window constructed later calls ensure() again.
void Form::releaseRuntime()
{
    FormRouter::release();
}

} // namespace karvo
