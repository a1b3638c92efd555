#pragma once
// Helpers for tests that drive windows of the form runtime offscreen.

#include "platform/forms/form.h"

#include <QTest>
#include <QWidget>

namespace formtest {

// Shows a window and waits until it is active (focus tracking needs that).
inline void showActive(karvo::Form *form)
{
    form->show();
    form->activateWindow();
    if (!QTest::qWaitForWindowActive(form))
        qWarning("window not active");
}

// A key press as the user makes it: to the focused control, or the window.
inline void press(karvo::Form *form, Qt::Key key)
{
    QWidget *target = form->focusWidget() ? form->focusWidget() : form;
    QTest::keyClick(target, key);
}

} // namespace formtest
