#pragma once
// The host program's own texts in the library's three languages.
//
// A text is looked up by its Portuguese wording, as the program writes it;
// the language is the session's (karvo::sessionLanguage(): the dispatcher
// that each command makes current with hostLanguage()). A text the table does
// not hold is returned as it stands.
//
// karvo-host speaks one language, on the terminal (help, messages on stderr)
// as in its windows, and hands the same one over to the library: the value of
// --language N among the arguments when it is 1, 2 or 3; else the locale of
// the environment (LC_ALL, LC_MESSAGES, LANG: the first one set), "es..."
// Spanish and "en..." English; else Portuguese.

#include "platform/app/language.h"

#include <QString>

class QCommandLineParser;

namespace karvo::hostapp {

QString hostText(const char *portuguese);
QString hostText(const char *portuguese, int language);

// The help of a subcommand: the parser's, with the command's name after the
// program's in its usage line.
QString commandHelp(const QCommandLineParser &parser, const QString &command);

// The language of a run of karvo-host with these arguments (see above).
int hostLanguage(int argc, char **argv);

// Makes `language` the session's while it lives: hostText() and Qt's own texts
// (the command-line parser's help and errors, the dialogs) follow it. Create
// it once the Q(Core)Application exists.
class HostLanguage {
public:
    explicit HostLanguage(int language);
    ~HostLanguage();
    HostLanguage(const HostLanguage &) = delete;
    HostLanguage &operator=(const HostLanguage &) = delete;

    int language() const { return m_language; }

private:
    karvo::LanguageDispatcher m_dispatcher;
    int m_language;
};

} // namespace karvo::hostapp
