// karvo-host: the small host program that stands in for the ERP. It creates
// and fills the embedded host database, runs statements on it and renders
// reports through the library without a display; each subcommand is a
// function of its own (commands.h).

#include "commands.h"
#include "hosttexts.h"

#include <cstdio>
#include <cstring>

namespace {

// One subcommand: the word typed, the function that carries it out and the line shown for it in
// the usage text.
struct Command {
    const char *name;
    // Receives argc and argv untouched, so argv[1] is still the command's name; its return value
    // becomes the exit code.
    int (*run)(int, char **);
    const char *summary;
};

// Order matters only for the usage text, which lists the rows as they stand here. A new command
// needs just a row, since both the lookup and the listing read this table.
const Command kCommands[] = {
    {"init-db", karvo::hostapp::cmdInitDb,
     "init-db PATH [--demo] [--notes N] [--seed S] [--user NAME] [--role-password-file FILE] [--force]"},
    {"sql", karvo::hostapp::cmdSql,
     "sql --db PATH [--csv] [--company N] [--param NAME=VALUE ...] [--plan] \"STATEMENT\"|-"},
    {"import", karvo::hostapp::cmdImport, "import --db PATH [--replace] DIR"},
    {"gui", karvo::hostapp::cmdGui,
     "gui --db PATH [--lib PATH] [--language N] [--company N] [--open EXPORT] [--print-controls] [--dialog NAME]"},
    {"render", karvo::hostapp::cmdRender,
     "render EXPORT_NAME --db PATH --pdf FILE [--set NAME=VALUE ...] [--rows FILE.csv] [--rows-dir DIR] [--xlsx FILE.xlsx] "
     "[--terms] [--pdfa] [--sign SOURCE [--sign-module PATH] [--sign-pin-file FILE]] [--company N] [--language N] "
     "[--lib PATH] [--offscreen] [--companies N,N...|all] [--from D] [--to D] [--first-sheet N] [--book N] "
     "[--layout WORD] [--tax icms|ipi] [--divergences] [--categories LIST] [--nature N] [--cfops LIST] [--state UF] "
     "[--describe]"},
    {"books", karvo::hostapp::cmdBooks,
     "books --db PATH --from D --to D --out DIR [--companies N,N...|all] [--reports LIST|all] [--tax icms,ipi] "
     "[--layout WORD] [--divergences] [--categories LIST] [--nature N] [--cfops LIST] [--state UF] [--first-sheet N] "
     "[--book N] [--terms] [--pdfa] [--sign SOURCE [--sign-module PATH] [--sign-pin-file FILE]] [--xlsx] [--rows] "
     "[--jobs N] [--language N] [--lib PATH] | books status --db PATH | books verify DIR --db PATH [--sign SOURCE ...]"},
    {"verify-signature", karvo::hostapp::cmdVerifySignature, "verify-signature FILE [--trust CAFILE]"},
};

// The stream also decides the exit code: help that was asked for goes to stdout and gives 0, while
// a wrong call goes to stderr and gives 2.
int usage(FILE *out, int language)
{
    using karvo::hostapp::hostText;
    // The temporary byte arrays live until the end of the whole statement, so their constData()
    // pointers stay valid during the call.
    std::fprintf(out, "%s\n\n%s\n", hostText("uso: karvo-host COMANDO [ARGUMENTOS]", language).toLocal8Bit().constData(),
                 hostText("comandos:", language).toLocal8Bit().constData());
    for (const Command &c : kCommands)
        std::fprintf(out, "  %s\n", c.summary);
    std::fprintf(out, "\n%s\n",
                 hostText("\"karvo-host COMANDO --help\" descreve um comando.", language).toLocal8Bit().constData());
    return out == stdout ? 0 : 2;
}

} // namespace

// Picks the subcommand from argv[1] alone and leaves the remaining arguments to it.
int main(int argc, char **argv)
{
    // The number is passed on explicitly because no dispatcher has been made current at this
    // point.
    const int language = karvo::hostapp::hostLanguage(argc, argv);
    if (argc < 2)
        return usage(stderr, language);
    // Must come before the test for a leading dash, or "--help" and "-h" would open the gui
    // command. A lone "-" is not taken as an option and ends up as an unknown command.
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h") || !std::strcmp(argv[1], "help"))
        return usage(stdout, language);
    // "karvo-host --db PATH ..." is the report menu: gui is the default command.
    if (argv[1][0] == '-' && std::strcmp(argv[1], "-") != 0)
        return karvo::hostapp::cmdGui(argc, argv);
    for (const Command &c : kCommands)
        if (!std::strcmp(argv[1], c.name))
            return c.run(argc, argv);
    // The text is looked up with %1 still in it and filled in afterwards; in English, "foo" gives
    // "karvo-host: unknown command 'foo'".
    std::fprintf(stderr, "karvo-host: %s\n\n",
                 karvo::hostapp::hostText("comando desconhecido '%1'", language)
                     .arg(QString::fromLocal8Bit(argv[1]))
                     .toLocal8Bit()
                     .constData());
    return usage(stderr, language);
}
