#pragma once
// The host program's own texts in the library's three languages.
//
// A text is looked up by its Portuguese wording, as the program writes it;
// the language is the session's (karvo::sessionLanguage(): the dispatcher
// that the gui command makes current with the language it hands over). A
// text the table does not hold is returned as it stands.

#include <QString>

namespace karvo::hostapp {

QString hostText(const char *portuguese);
QString hostText(const char *portuguese, int language);

} // namespace karvo::hostapp
