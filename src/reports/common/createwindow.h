#pragma once
// The launcher's creator of a report window (see host/reportwindows.cpp): a
// new window of class T owned by `owner`, not shown, kept in the library-wide
// reference `reference` (which the window clears when it goes).

#include "platform/forms/form.h"

namespace karvo::reports {

template <class T> Form *createReportWindow(QObject *owner, T *&reference)
{
    auto *window = Form::create<T>();
    window->setOwner(owner);
    reference = window;
    return window;
}

} // namespace karvo::reports
