// Loading of host objects from CSV files.

#include "hostdb/hostdb.h"
#include "hostdb/csvreader.h"
#include "hostdb/sqlutil.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlRecord>
#include <QTime>

#include <cmath>

namespace karvo::hostdb {

using namespace detail;

static QString describe(const QString &file, int line, const QString &column, const QString &problem)
{
    QString where = file;
    if (line > 0)
        where += QStringLiteral(", line %1").arg(line);
    if (!column.isEmpty())
        where += QStringLiteral(", column %1").arg(column);
    return where + QStringLiteral(": ") + problem;
}

CsvImportError::CsvImportError(const QString &file, int line, const QString &column, const QString &problem)
    : Exception(describe(file, line, column, problem)), m_file(file), m_line(line), m_column(column), m_problem(problem)
{
}

namespace {

struct Target {
    QString table;               // where the rows go
    QHash<QString, QString> baseColumn;  // object column -> base column ("" = derived)
    QHash<QString, Kind> kind;   // base column -> kind
    QStringList objectColumns;
};

// Whether the host database is on a PostgreSQL server (the same tables, views
// and catalogue under the same quoted names; only the server's own catalogue
// and error texts differ).
bool onServer(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QPSQL");
}

Target resolve(const QSqlDatabase &db, const QString &file, const QString &objectName)
{
    const bool server = onServer(db);
    QSqlQuery q = run(db, server ? QStringLiteral("SELECT c.relname, CASE c.relkind WHEN 'v' THEN 'view' ELSE 'table' END "
                                                  "FROM pg_catalog.pg_class c WHERE c.relkind IN ('r', 'v') "
                                                  "AND pg_catalog.pg_table_is_visible(c.oid) AND UPPER(c.relname) = ?")
                                 : QStringLiteral("SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view') "
                                                  "AND UPPER(name) = ?"),
                      {objectName.toUpper()});
    if (!q.next())
        throw CsvImportError(file, 0, QString(), QStringLiteral("unknown host object %1").arg(objectName));
    const QString name = q.value(0).toString();
    const bool isView = q.value(1).toString() == QLatin1String("view");
    if (name.startsWith(QLatin1String("SYS."), Qt::CaseInsensitive) || name.startsWith(QLatin1String("sqlite_")))
        throw CsvImportError(file, 0, QString(), QStringLiteral("%1 is part of the catalogue and cannot be loaded").arg(name));

    Target t;
    t.table = name;
    // Name and declared type of each column, in order.
    auto columnsOf = [&](const QString &obj) {
        QList<QPair<QString, QString>> cols;
        QSqlQuery c = server ? run(db, QStringLiteral("SELECT a.attname, pg_catalog.format_type(a.atttypid, a.atttypmod) "
                                                      "FROM pg_catalog.pg_attribute a WHERE a.attrelid = CAST(? AS regclass) "
                                                      "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"),
                                   {quoteIdent(obj)})
                             : run(db, QStringLiteral("SELECT name, type FROM pragma_table_info(?)"), {obj});
        while (c.next())
            cols << qMakePair(c.value(0).toString().toUpper(), c.value(1).toString());
        return cols;
    };
    if (isView) {
        QSqlQuery b = run(db, QStringLiteral("SELECT \"BASE_TABLE\" FROM \"SYS.VIEW_TABLES\" WHERE \"VIEW_NAME\" = ?"), {name});
        if (!b.next())
            throw CsvImportError(file, 0, QString(), QStringLiteral("the view %1 cannot be loaded").arg(name));
        t.table = b.value(0).toString();
        QHash<QString, QVariant> alias;
        QSqlQuery a = run(db, QStringLiteral("SELECT \"COLUMN_NAME\", \"BASE_COLUMN\" FROM \"SYS.VIEW_COLUMNS\" "
                                              "WHERE \"VIEW_NAME\" = ?"), {name});
        while (a.next())
            alias.insert(a.value(0).toString().toUpper(), a.value(1));
        for (const auto &c : columnsOf(t.table))
            t.kind.insert(c.first, kindOf(c.second));
        for (const auto &c : columnsOf(name)) {
            t.objectColumns << c.first;
            if (alias.contains(c.first))
                t.baseColumn.insert(c.first, alias.value(c.first).isNull() ? QString() : alias.value(c.first).toString().toUpper());
            else
                t.baseColumn.insert(c.first, c.first);
        }
    } else {
        for (const auto &c : columnsOf(name)) {
            t.objectColumns << c.first;
            t.baseColumn.insert(c.first, c.first);
            t.kind.insert(c.first, kindOf(c.second));
        }
    }
    return t;
}

// Whether an insert failed on a key the table holds already.
bool isKeyClash(const QSqlError &error)
{
    return error.databaseText().contains(QLatin1String("UNIQUE constraint failed"))
           || error.nativeErrorCode() == QLatin1String("23505");
}

// The columns and values of the key that a row clashed with, from the
// database's text (SQLite: "UNIQUE constraint failed: T.A, T.B"; the server:
// "Key ("A", "B")=(...) already exists.") and the values bound for the row.
QString clashingKey(const QSqlError &error, const QStringList &baseCols, const QSqlQuery &ins)
{
    QString columns;
    const QString text = error.databaseText();
    static const QRegularExpression serverKey(QStringLiteral("Key \\(([^)]*)\\)="));
    if (const QRegularExpressionMatch m = serverKey.match(text + u' ' + error.driverText()); m.hasMatch())
        columns = m.captured(1);
    else if (text.contains(QLatin1String("UNIQUE constraint failed")))
        columns = text.mid(text.indexOf(u':') + 1);
    QStringList parts;
    for (const QString &qualified : columns.split(u',', Qt::SkipEmptyParts)) {
        QString column = qualified.trimmed().section(u'.', -1).toUpper();
        column.remove(u'"');
        const qsizetype i = baseCols.indexOf(column);
        parts << column + QStringLiteral(" = ") + (i >= 0 ? ins.boundValue(int(i)).toString() : QStringLiteral("?"));
    }
    return parts.join(QStringLiteral(", "));
}

qint64 loadFile(const QSqlDatabase &db, const QString &path, bool replace, QSet<QString> &emptied)
{
    const QString file = QFileInfo(path).fileName();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw CsvImportError(file, 0, QString(), QStringLiteral("cannot be read: %1").arg(f.errorString()));
    const QByteArray bytes = f.readAll();
    // A byte-order mark may open the file; everything after it must be UTF-8.
    const qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (const qsizetype bad = firstInvalidUtf8(bytes, start); bad >= 0) {
        const qsizetype lineStart = bytes.lastIndexOf('\n', bad - 1) + 1;
        const qsizetype from = qMax(lineStart, start);
        const int line = int(bytes.left(bad).count('\n')) + 1;
        const int character = int(QString::fromUtf8(bytes.mid(from, bad - from)).size()) + 1;
        throw CsvImportError(file, line, QString(),
                             QStringLiteral("is not UTF-8 text (an invalid byte at character %1 of the line)")
                                 .arg(character));
    }
    const QString text = QString::fromUtf8(bytes.mid(start));

    QString objectName = file;
    objectName.chop(4); // ".csv"
    const Target target = resolve(db, file, objectName);

    CsvReader reader(text, file);
    Record header;
    if (!reader.next(header) || (header.fields.size() == 1 && header.fields.first().trimmed().isEmpty()))
        throw CsvImportError(file, 1, QString(), QStringLiteral("no header row"));

    QStringList columnNames;
    for (const QString &h : header.fields)
        columnNames << h.trimmed().toUpper();
    reader.setColumnNames(columnNames);

    QStringList baseCols;
    QList<Kind> kinds;
    QHash<QString, QString> seenBase;
    for (const QString &h : header.fields) {
        const QString col = h.trimmed().toUpper();
        if (col.isEmpty())
            throw CsvImportError(file, header.line, QString(), QStringLiteral("a column of the header has no name"));
        if (!target.baseColumn.contains(col))
            throw CsvImportError(file, header.line, col, QStringLiteral("%1 has no column %2").arg(objectName.toUpper(), col));
        const QString base = target.baseColumn.value(col);
        if (base.isEmpty())
            throw CsvImportError(file, header.line, col,
                                 QStringLiteral("the view derives this column; it cannot be loaded"));
        if (seenBase.contains(base))
            throw CsvImportError(file, header.line, col,
                                 seenBase.value(base) == col ? QStringLiteral("the column is named twice")
                                                            : QStringLiteral("the column holds the same data as %1").arg(seenBase.value(base)));
        seenBase.insert(base, col);
        baseCols << base;
        kinds << target.kind.value(base, Kind::Text);
    }
    QStringList quoted, marks;
    for (const QString &c : baseCols) {
        quoted << quoteIdent(c);
        marks << QStringLiteral("?");
    }
    // A table is emptied once, before the first file that loads into it.
    bool heldRows = false;
    if (replace && !emptied.contains(target.table)) {
        run(db, QStringLiteral("DELETE FROM %1").arg(quoteIdent(target.table)));
        emptied.insert(target.table);
    } else if (!replace) {
        QSqlQuery count = run(db, QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(quoteIdent(target.table)));
        heldRows = count.next();
    }
    // On the server a failed insert leaves the transaction aborted, and the
    // prepared insert could not even be freed: a savepoint to go back to
    // first (the whole import is rolled back afterwards anyway).
    const bool server = onServer(db);
    if (server)
        run(db, QStringLiteral("SAVEPOINT karvo_import_file"));
    QSqlQuery ins = prepare(db, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                    .arg(quoteIdent(target.table), quoted.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
    qint64 rows = 0;
    Record rec;
    while (reader.next(rec)) {
        if (rec.fields.size() == 1 && rec.fields.first().isEmpty())
            continue; // blank line
        if (rec.fields.size() != header.fields.size())
            throw CsvImportError(file, rec.line, QString(),
                                 QStringLiteral("%1 fields, the header names %2").arg(rec.fields.size()).arg(header.fields.size()));
        for (int i = 0; i < rec.fields.size(); ++i) {
            try {
                ins.bindValue(i, convert(rec.fields.at(i), kinds.at(i)));
            } catch (const QString &problem) {
                throw CsvImportError(file, rec.line, header.fields.at(i).trimmed().toUpper(), problem);
            }
        }
        if (!ins.exec()) {
            const QSqlError error = ins.lastError();
            if (server)
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK TO SAVEPOINT karvo_import_file"));
            const QString dbText = error.databaseText();
            // The database failing to store what it was given is no fault of the line.
            if (isStorageFailure(db, error))
                throw EDatabaseError(QStringLiteral("cannot write to %1: %2 (while loading %3, line %4)")
                                         .arg(databaseShownAs(db), dbText, file)
                                         .arg(rec.line));
            if (isKeyClash(error))
                throw CsvImportError(file, rec.line, QString(),
                                     QStringLiteral("%1 already holds a row with %2%3")
                                         .arg(target.table, clashingKey(error, baseCols, ins),
                                              heldRows ? QStringLiteral(" (import --replace empties the table first)")
                                                       : QString()));
            throw CsvImportError(file, rec.line, QString(),
                                 QStringLiteral("rejected by the database: %1").arg(dbText));
        }
        ++rows;
    }
    // The server numbers the rows of a table keyed by one whole number from a
    // sequence of its own: it goes on after the loaded keys.
    if (server && rows > 0) {
        QSqlQuery identity = run(db, QStringLiteral("SELECT a.attname FROM pg_catalog.pg_attribute a WHERE a.attrelid = "
                                                    "CAST(? AS regclass) AND a.attidentity <> '' AND NOT a.attisdropped"),
                                 {quoteIdent(target.table)});
        while (identity.next()) {
            const QString column = identity.value(0).toString();
            run(db, QStringLiteral("SELECT pg_catalog.setval(pg_catalog.pg_get_serial_sequence(?, ?), "
                                   "COALESCE(MAX(%1), 0) + 1, false) FROM %2")
                        .arg(quoteIdent(column), quoteIdent(target.table)),
                {quoteIdent(target.table), column});
        }
    }
    return rows;
}

} // namespace

ImportSummary importCsvDirectory(const QSqlDatabase &db, const QString &dir, bool replace)
{
    const QDir d(dir);
    if (!d.exists())
        throw Exception(QStringLiteral("the folder %1 does not exist").arg(dir));
    // Every entry named like a CSV file is looked at: one that is not a
    // readable file (a folder, a link to nothing, a device) is an error, not
    // an empty file to skip.
    const QStringList files = d.entryList({QStringLiteral("*.csv"), QStringLiteral("*.CSV")},
                                          QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    if (files.isEmpty())
        throw Exception(QStringLiteral("the folder %1 holds no CSV file").arg(dir));
    for (const QString &f : files) {
        const QFileInfo info(d.filePath(f));
        if (info.isSymLink() && !info.exists())
            throw CsvImportError(f, 0, QString(), QStringLiteral("is a link to nothing (%1)").arg(info.symLinkTarget()));
        if (info.isDir())
            throw CsvImportError(f, 0, QString(), QStringLiteral("is a folder, not a file"));
        if (!info.isFile())
            throw CsvImportError(f, 0, QString(), QStringLiteral("is not a regular file"));
    }
    ImportSummary summary;
    QSet<QString> emptied;
    inTransaction(db, [&] {
        for (const QString &f : files) {
            summary.rows += loadFile(db, d.filePath(f), replace, emptied);
            ++summary.files;
        }
    });
    // Statistics of the loaded tables, so that the planner reads a company's
    // period through the covering indexes instead of guessing (SQLite keeps
    // none by itself; the server gathers its own). The rows are committed by
    // now: a failure here is told as what it is, not as a failed load.
    if (!onServer(db)) {
        QSqlQuery analyze(db);
        if (!analyze.exec(QStringLiteral("ANALYZE")))
            summary.statisticsError = analyze.lastError().databaseText().isEmpty() ? analyze.lastError().text()
                                                                                  : analyze.lastError().databaseText();
    }
    return summary;
}

} // namespace karvo::hostdb
