#pragma once
// Internal helpers of Form (not part of the public surface).
//
// EventRelay turns a control's Qt signal into the event of its binding: the
// binding itself is looked up when the signal fires, so rebinding an event
// never touches the connection.
//
// FormRouter is one application-wide event filter that hands the key presses,
// context-menu requests and mouse clicks of every control to its window, before
// the control sees them, and follows the focus between controls. It also gives
// the one UI font to the windows a Form opens that are no Forms themselves.

#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

namespace karvo {

class Form;

class EventRelay : public QObject {
    Q_OBJECT
public:
    EventRelay(Form *form, QObject *control, const QString &event);

public Q_SLOTS:
    void fire();
    void fireSection(int section);

private:
    Form *m_form;
    QPointer<QObject> m_control;
    QString m_event;
};

class FormRouter : public QObject {
    Q_OBJECT
public:
    static void ensure();
    // Removes the filter (the code that installed it is about to go away).
    static void release();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FormRouter(QObject *parent);
    void focusChanged(QWidget *old, QWidget *now);
};

} // namespace karvo
