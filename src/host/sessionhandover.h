#pragma once
// The hand-over of the host's database session.

#include <QString>
#include <QtGlobal>
#include <functional>

namespace karvo {

// Attaches "Data_Base" to the host's session `handle`, takes the hand-over
// rows as the component's parameter list and switches the language.
void DBSync(quintptr handle);

// Reads the hand-over rows of karvo.karvo_session as "name=value" lines (each
// ended by CR LF, in n_value order, "*BDE*" removed from the names) and deletes
// them all.
QString TakeSessionParameters();

// What DBSync installs as the application's handler of uncaught exceptions
// (the message window's Translate, once it is part of the build).
void setUncaughtExceptionInstaller(std::function<void()> installer);

} // namespace karvo
