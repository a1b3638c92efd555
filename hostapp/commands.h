#pragma once
// The subcommands of karvo-host. Each takes the program's argc/argv (argv[1]
// is the subcommand's name), creates the application object it needs and
// returns the process exit code.

#include <QStringList>

namespace karvo::hostapp {

// A subcommand's own arguments behind the program name, as QCommandLineParser takes them.
QStringList commandArguments(int argc, char **argv);

int cmdInitDb(int argc, char **argv);
int cmdSql(int argc, char **argv);
int cmdImport(int argc, char **argv);
int cmdRender(int argc, char **argv);
int cmdGui(int argc, char **argv);
int cmdBooks(int argc, char **argv);
int cmdVerifySignature(int argc, char **argv);

} // namespace karvo::hostapp
