#pragma once
// The base class of every window of the library.
//
// A window is defined by a Qt Designer .ui file compiled in with uic. Its event
// bindings are dynamic string properties of the widgets, actions and of the
// window itself, each naming a handler of the window class:
//
//   <property name="OnClick" stdset="0"><string notr="true">B_OKClick</string></property>
//
// Creating a window:
//
//   class TF_Foo : public karvo::Form {
//       Q_OBJECT
//   public:
//       explicit TF_Foo(QWidget *parent = nullptr) : Form(parent) { ui.setupUi(this); }
//   public Q_SLOTS:   // the handlers: slots (any access) or Q_INVOKABLE methods
//       void B_OKClick(QObject *Sender);
//   private:
//       Ui::TF_Foo ui;
//   };
//   TF_Foo *f = karvo::Form::create<TF_Foo>(parent);
//
// create() constructs the window (the constructor only builds the controls) and
// then calls createForm(), which binds every event to its handler by name and
// runs the OnCreate handler. A binding that names no handler of the class, or
// one with the wrong parameters, makes createForm() throw karvo::Exception
// (create() then frees the window and rethrows). A window that is shown without
// createForm() having run is created at its first showing.
//
// Events and handler signatures (the handler is found by name; among several
// methods of that name the one with the right parameters is taken; a derived
// class's method hides its base's method of the same name and signature):
//
//   OnClick, OnDblClick, OnChange, OnEnter, OnExit, OnShow, OnCreate, OnDestroy
//       void X(QObject *Sender)
//   OnKeyDown
//       void X(QObject *Sender, int &Key, Qt::KeyboardModifiers Shift)
//       Key is the virtual key code (karvo::vk, keys.h: Enter 13, Esc 27, F3 114);
//       setting it to 0 consumes the key: nothing after the handler sees it.
//   OnKeyPress
//       void X(QObject *Sender, QChar &Key)
//       Key is the typed character ('\r' for Enter, 27 for Esc); setting it to
//       QChar() consumes it; setting another character types that one instead.
//   OnTitleClick (a QTableView's header)
//       void X(QObject *Sender, int Column)     Sender is the view, Column the
//                                               logical section clicked
//   OnClose (the window)
//       void X(QObject *Sender, karvo::CloseAction &Action)
//
// Where each event comes from:
//   OnClick     buttons' clicked(), actions' triggered(), otherwise a left
//               mouse release on the control (consumed)
//   OnDblClick  a mouse double click on the control (consumed; for item views
//               anywhere in the view, also on an empty grid)
//   OnChange    the control's change signal: textChanged, valueChanged,
//               currentIndexChanged, dateTimeChanged or toggled
//   OnEnter, OnExit   the focus moving between controls of the window (not the
//               window being activated or deactivated); setActiveControl()
//   OnShow      each time the window is shown
//   OnCreate    once, by createForm(), after the bindings
//   OnDestroy   when the window is destroyed through release(), free(), or by
//               its parent or owner; a plain `delete` of a derived window cannot
//               run it (its handlers are gone by then)
//   OnClose     when the window closes (modal end or close()); the action says
//               what happens to it (caNone keeps it open)
//
// A "control" is a named widget: events of Qt's inner widgets (names empty or
// beginning with "qt_", e.g. a scroll area's viewport) belong to the nearest
// named ancestor.
//
// One dispatch point. Every handler that an event of Qt starts runs through
// dispatch(): the silent abort (karvo::EAbort) ends it quietly, any other
// exception goes to karvo::app()->handleException(sender, error). Nothing throws
// through Qt's event loop. Calls made by code (invokeHandler, clickControl,
// setActiveControl, selectNextControl, calling a handler method directly) do
// not catch: an exception reaches the caller, which is normally a handler
// itself and so inside a dispatch (a silent abort there also skips whatever the
// caller would have done next).
//
// Keys. A key press on a control of the window goes, in this order:
//   1. the short-cuts of the context menus, looked up from the focused control
//      outwards: the control's own menu (dynamic property PopupMenu naming a
//      QMenu child of the window), then its parents' menus, the window's last.
//      The first action whose short-cut matches takes the key: it runs its
//      OnClick if the action is enabled, and a disabled action swallows the key.
//   2. with KeyPreview on, the window's OnKeyDown; then the control's OnKeyDown;
//   3. for a key that types a character: with KeyPreview on, the window's
//      OnKeyPress; then the control's OnKeyPress;
//   4. the control itself.
// A handler that consumes the key (or raises) ends the sequence. Qt's own
// short-cut handling of the menus' actions is switched off; a right click shows
// the control's (or its nearest parent's) context menu. QDialog's own Enter and
// Escape handling (default button, reject) is not used.
//
// Testing modal windows: setModalDriver() installs a function that runs inside
// every modal showing, once the window's loop has started; it drives the window
// (keys, clicks, setModalResult ...). A window still open when the driver
// returns is ended with mrCancel, so a test never waits for a human.

#include "platform/app/modalresult.h"
#include "platform/forms/keys.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <utility>

class QAction;
class QContextMenuEvent;
class QKeyEvent;
class QMenu;
class QMouseEvent;

namespace karvo {

class EventRelay;
class FormRouter;

// A notify handler as a value (see eventHandler / setEventHandler).
using NotifyEvent = std::function<void(QObject *Sender)>;

// What closing does with a window (OnClose may change it).
enum CloseAction { caNone, caHide, caFree, caMinimize };

class Form : public QDialog {
    Q_OBJECT
    Q_PROPERTY(bool KeyPreview READ keyPreview WRITE setKeyPreview)

public:
    explicit Form(QWidget *parent = nullptr);
    ~Form() override;

    // --- creation -------------------------------------------------------------

    // Constructs T and creates it (bindings, OnCreate). A binding error frees
    // the window and rethrows.
    template <class T, class... Args>
    static T *create(Args &&...args)
    {
        T *form = new T(std::forward<Args>(args)...);
        try {
            form->createForm();
        } catch (...) {
            delete form;
            throw;
        }
        return form;
    }

    // Binds the events of the window and of all its descendants, then runs
    // OnCreate (its exceptions go through dispatch(): the window is still
    // created). Runs once; later calls do nothing. Throws karvo::Exception for a
    // binding that names a missing handler or context menu.
    void createForm();
    bool isCreated() const { return m_created; }

    // Binds the events declared on `root` and its descendants (default: the
    // window). For controls added after creation. Bindings already made stay.
    void bindEvents(QObject *root = nullptr);

    // --- handlers -------------------------------------------------------------

    // Runs `action` as an event handler of `sender`: EAbort ends it quietly,
    // any other exception goes to the application's exception handler. Returns
    // true when the action ran to its end.
    static bool dispatch(QObject *sender, const std::function<void()> &action);

    // Whether the class has a notify handler (void X(QObject *)) of that name.
    bool hasHandler(const QString &name) const;
    // Calls the notify handler of that name; throws karvo::Exception when there
    // is none. The handler's exceptions reach the caller.
    void invokeHandler(const QString &name, QObject *sender);

    // The name of the handler bound to an event of a control ("" when none, or
    // when the event is bound to a function).
    QString boundHandler(QObject *control, const QString &event) const;
    // The notify handler bound to an event, as a function (empty when none).
    NotifyEvent eventHandler(QObject *control, const QString &event) const;
    // Binds a notify event of a control to a function (empty: unbinds).
    void setEventHandler(QObject *control, const QString &event, NotifyEvent handler);
    // Binds any event of a control to a handler of the class by name (empty:
    // unbinds). Throws karvo::Exception for an unknown handler or event.
    void setEventHandler(QObject *control, const QString &event, const QString &handlerName);

    // Clicks a control: runs its OnClick binding with the control as sender,
    // whether or not the control is enabled (a short-cut may click a disabled
    // button). Without a binding a button is clicked through Qt (only when
    // enabled), an action triggered. Exceptions reach the caller. The name form
    // throws karvo::Exception when the window has no such object.
    void clickControl(QObject *control);
    void clickControl(const QString &name);

    // --- focus and keys -------------------------------------------------------

    bool keyPreview() const { return m_keyPreview; }
    void setKeyPreview(bool on) { m_keyPreview = on; }

    // The control that has the focus in this window (also while the window is
    // inactive), or nullptr.
    QWidget *activeControl() const;

    // Moves the focus to `control`, or takes it away from every control
    // (nullptr). The control that had the focus loses it first: its OnExit runs
    // before this call returns, then the new control's OnEnter. An exception of
    // OnExit propagates to the caller and the focus stays where it was (so a
    // guarded run can stop before it starts); one of OnEnter propagates after
    // the focus has moved. Throws karvo::Exception("Cannot focus a disabled or
    // invisible window") for a control that cannot take the focus.
    void setActiveControl(QWidget *control);

    // Moves the focus to the next (or previous) control in tab order that can
    // take it, as setActiveControl does. Returns false when there is none.
    bool selectNextControl(bool forward = true);

    // The context menu of a control (dynamic property PopupMenu), or nullptr.
    QMenu *popupMenuOf(QObject *control) const;

    // The control an object belongs to: the object itself when it is a named
    // widget, otherwise its nearest named ancestor widget.
    static QWidget *controlFor(QObject *object);

    // --- showing and closing --------------------------------------------------

    // Shows the window modally and returns its modal result (a ModalResult
    // value; mrCancel when it was closed or hidden without one). Throws
    // karvo::Exception for a window that is already visible.
    int showModal();
    int exec() override;   // same as showModal()
    bool isShownModal() const { return m_modalLevel > 0; }

    int modalResult() const { return m_modalResult; }
    // Sets the modal result; while the window is shown modally, any value but
    // mrNone ends the showing (after OnClose; caNone keeps it open).
    void setModalResult(int result);

    // What close() does with a modeless window (default caHide). A modal
    // window's close ends the showing with mrCancel.
    CloseAction closeAction() const { return m_closeAction; }
    void setCloseAction(CloseAction action) { m_closeAction = action; }

    // Deferred destruction (after the current event); OnDestroy runs first.
    void release();
    // Immediate destruction; OnDestroy runs first.
    void free();
    // A QObject (not a widget) that frees this window when it is destroyed.
    void setOwner(QObject *owner);

    // Removes the runtime's application-wide event filter. A library that is
    // about to be unloaded calls it; the next window installs it again.
    static void releaseRuntime();

    using ModalDriver = std::function<void(Form *)>;
    // Installs the driver of modal showings; returns the previous one. An empty
    // function removes it.
    static ModalDriver setModalDriver(ModalDriver driver);

public Q_SLOTS:
    void accept() override;   // modal: mrOk; otherwise hides
    void reject() override;   // modal: mrCancel; otherwise close()

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class EventRelay;
    friend class FormRouter;

    enum class Kind { Notify, KeyDown, KeyPress, TitleClick, Close };
    struct Binding {
        QString handler;    // name of the bound handler, or empty
        int method = -1;    // its method index
        NotifyEvent function;
    };

    static bool eventKind(const QString &event, Kind *kind);
    int findHandler(const QString &name, Kind kind, QString *error) const;
    QString describe(QObject *control) const;
    void bindOne(QObject *object, const QString &event, const QString &handlerName);
    void connectEvent(QObject *object, const QString &event, Kind kind);
    const Binding *binding(QObject *control, const QString &event) const;
    void watch(QObject *object);

    // Calling bound handlers; these propagate exceptions.
    bool callNotify(QObject *control, const QString &event, QObject *sender);
    void callKeyDown(QObject *control, int &key, Qt::KeyboardModifiers shift);
    void callKeyPress(QObject *control, QChar &key);
    void callMethod(int method, void **argv);

    // Entry points from Qt (catch through dispatch).
    void fire(QObject *control, const QString &event);
    void fireTitleClick(QObject *control, int column);
    bool processKeyPress(QWidget *receiver, QKeyEvent *event);
    bool processShortcutOverride(QWidget *receiver, QKeyEvent *event);
    bool processContextMenu(QWidget *receiver, QContextMenuEvent *event);
    bool processMouse(QWidget *receiver, QMouseEvent *event);
    void focusMoved(QWidget *now);

    QAction *findShortcut(QWidget *control, int key, Qt::KeyboardModifiers modifiers) const;
    CloseAction runOnClose(CloseAction action);
    void runOnDestroy();
    void watchParent();

    bool m_created = false;
    bool m_keyPreview = false;
    bool m_synthesizing = false;
    bool m_destroyRan = false;
    bool m_releaseAfterModal = false;
    int m_modalLevel = 0;
    int m_modalResult = mrNone;
    CloseAction m_closeAction = caHide;
    QPointer<QWidget> m_entered;   // the control whose OnEnter ran last
    QHash<QObject *, QHash<QString, Binding>> m_bindings;
    QHash<QObject *, QMetaObject::Connection> m_watched;
    QList<EventRelay *> m_relays;
    QMetaObject::Connection m_parentWatch;
    QMetaObject::Connection m_ownerWatch;
};

} // namespace karvo
