#pragma once
// What a user reads when an action fails.
//
// A failure of the platform's machinery (database, report engine, export,
// conversion) or a fault of the program itself (see ErrorKind) is shown in the wording of its kind, in the session's
// language: what happened and what the user can do, then a second line for
// support with the names of the parts involved and, for a database failure,
// its Oracle text as the database gave it ("ORA-00942: ..."). Any other
// failure (kind General, or an exception that is not the platform's own) is
// shown as its text stands.
//
// Every place where a failure becomes a message box goes through userMessage():
// the message window (TF_Erro) and the application's plain box.

#include "language.h"

#include <QString>
#include <exception>

namespace karvo {

// The text of a failure as it stands: a karvo::Exception's message, otherwise
// what() read as UTF-8.
QString errorText(const std::exception &error);

// Whether userMessage() words the failure itself (its kind is not General).
bool hasUserWording(const std::exception &error);

// "For support: " followed by `detail`, in `language`: the second line of a
// message whose first line says what the user can do.
QString forSupport(const QString &detail, int language);
inline QString forSupport(const QString &detail) { return forSupport(detail, sessionLanguage()); }

// The message for a failure in `language`; a language outside 1..3 reads as 1.
QString userMessage(const std::exception &error, int language);
inline QString userMessage(const std::exception &error) { return userMessage(error, sessionLanguage()); }

} // namespace karvo
