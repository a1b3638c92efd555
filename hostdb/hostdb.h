#pragma once
// The embedded host database: one SQLite file that holds the host's schema
// (companies, fiscal notes, natures of operation, categories ...), the stored
// routines in the host dialect, the catalogue that the SQL engine reads
// (SYS.ROUTINES, SYS.SESSION_TABLES, SYS.ROLES, SYS.SETTINGS), a deterministic
// demo data generator and a CSV loader.
//
// Every failure is thrown as karvo::Exception (database failures as
// karvo::EDatabaseError); CSV input errors as karvo::hostdb::CsvImportError.

#include "platform/app/exception.h"

#include <QSqlDatabase>
#include <QString>
#include <QtGlobal>

namespace karvo::hostdb {

struct CreateOptions {
    // Password of the role KARVO_USER (a deployment setting). Required; only
    // its SHA-256 is stored.
    QString rolePassword;
    // The database user; KARVO.EMPRESAS_PERMITIDAS lists the companies granted
    // to this user.
    QString userName = QStringLiteral("KARVO");
    // Days added to the local clock for SYSDATE (SYS.SETTINGS CLOCK_OFFSET_DAYS).
    double clockOffsetDays = 0.0;
    // Replace an existing file instead of refusing. The new database is made
    // beside it and takes its place only when complete (demo data included),
    // while the old one is locked against other processes (the busy timeout,
    // then ORA-00054); only a regular file is replaced.
    bool overwrite = false;
    // Demo data (generateDemo) in the new database before it takes its name.
    bool withDemo = false;
    quint64 demoSeed = 1;
    int demoLines = 0;
};

// Creates a new database file with the schema, the routines and the
// catalogue, and no business data unless opts.withDemo. Refuses an existing
// file unless opts.overwrite; refuses an empty role password. `path` may be a PostgreSQL
// server address (platform/db/pgconnection.h): createServerDatabase.
void createDatabase(const QString &path, const CreateOptions &opts);

// The host database in an existing database of a PostgreSQL server (with the
// orafce extension available): made as a file is, with `demoLines` note lines
// of demo data when more than 0, and copied to the server in one transaction.
// Refuses a database that already holds a host database unless opts.overwrite,
// which drops the host's objects first.
void createServerDatabase(const QString &address, const CreateOptions &opts, quint64 demoSeed = 0,
                          int demoLines = 0);

// Copies a host database file to a PostgreSQL server database (see above).
void copyToServer(const QString &path, const QString &address, bool overwrite);

// Creates `table` on a PostgreSQL server database unless it is there, from its
// SQLite definition (a CREATE TABLE of schema.sql), in the server's types.
void createServerTable(const QSqlDatabase &server, const QString &table, const QString &sqliteDefinition);

// Creates the books table (KARVO_FIS.LIVRO_FISCAL) in a host database made
// before it had one, in a transaction; does nothing when it is there.
void ensureBooksTable(const QSqlDatabase &db);

// Opens an existing database file on a new QSQLITE connection named
// `connectionName` (or a server address on a QPSQL connection) and installs
// the SQL engine on it: one host session.
// Throws when the file does not exist or is not a host database, and with
// ORA-00054 when another process keeps it locked past the busy timeout.
QSqlDatabase openSession(const QString &path, const QString &connectionName);

// Throws unless `db` holds the host catalogue: Exception "... is not a host
// database", or EDatabaseError with ORA-00054 when the database is locked.
void checkHostDatabase(const QSqlDatabase &db, const QString &path);

// Fills a database created by createDatabase with deterministic demo data:
// the same seed and line count always give the same rows. `noteLines` is the
// number of note lines (rows of V_NOTA_ENTRADA_ICMS plus V_NOTA_SAIDA_ICMS);
// a fixed set of hand-made documents that reach every report rule is always
// included, random documents fill up the rest. Grants every company to the
// database user. Runs in one transaction.
void generateDemo(const QSqlDatabase &db, quint64 seed, int noteLines);
void generateDemo(const QString &path, quint64 seed, int noteLines);

// Number of note lines of the fixed hand-made documents (the least a demo holds).
int demoScenarioLines();

// A CSV file that cannot be loaded: names the file, the line (1-based, the
// header is line 1; 0 when the error concerns the whole file) and the column
// (empty when none).
class CsvImportError : public Exception {
public:
    CsvImportError(const QString &file, int line, const QString &column, const QString &problem);
    const QString &file() const noexcept { return m_file; }
    int line() const noexcept { return m_line; }
    const QString &column() const noexcept { return m_column; }
    const QString &problem() const noexcept { return m_problem; }

private:
    QString m_file;
    int m_line;
    QString m_column;
    QString m_problem;
};

struct ImportSummary {
    int files = 0;
    qint64 rows = 0;
    // Not empty when the rows were committed but the planner's statistics
    // could not be gathered afterwards (the database's reason): the rows stay
    // loaded.
    QString statisticsError;
};

// Loads every *.csv file of `dir` (in name order) into the host object named
// after it (KARVO_FIS.EMPRESA.csv -> KARVO_FIS.EMPRESA; a view's file loads into
// the table behind it). The header row names the columns; a column left out
// takes its default or null; an empty field is null. Dates as dd/mm/yyyy or
// yyyy-mm-dd, optionally followed by a time hh:mm[:ss]; numbers with "." as
// decimal separator; picture columns as base64. All files load in one
// transaction, which takes the database's write lock at its start (the busy
// timeout, then ORA-00054): the first error throws CsvImportError (a bad
// file or line) or EDatabaseError (the database could not store the rows,
// naming the database file) and nothing is loaded.
// With `replace`, each table a file loads into is emptied first, in the same
// transaction (a site reloads its export); without it, a row whose key is
// already in the table is an error naming the table and the key. `db` is a
// session on a database file or on a PostgreSQL server (openSession); on the
// server the rows go in as bound parameters and a table's own row numbering
// goes on after the loaded keys.
ImportSummary importCsvDirectory(const QSqlDatabase &db, const QString &dir, bool replace = false);

} // namespace karvo::hostdb
