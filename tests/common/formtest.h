#pragma once
// Helpers for tests that drive windows offscreen.

#include <QApplication>
#include <QByteArray>
#include <QTest>
#include <QWidget>

namespace formtest {

// Shows a top-level window and waits until it is active (focus tracking and
// key routing need that). A window that never becomes active fails the running
// test; the result lets the caller stop at once.
inline bool showActive(QWidget *window)
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    if (QTest::qWaitForWindowActive(window))
        return true;
    const QByteArray name = window->objectName().isEmpty() ? QByteArray(window->metaObject()->className())
                                                           : window->objectName().toUtf8();
    QTest::qFail(("window " + name + " never became active").constData(), __FILE__, __LINE__);
    return false;
}

// A key press as the user makes it: to the focused control, or the window.
inline void press(QWidget *window, Qt::Key key)
{
    QWidget *target = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(target, key);
}

} // namespace formtest
