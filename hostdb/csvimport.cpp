// Loading of host objects from CSV files.

#include "hostdb/hostdb.h"
#include "hostdb/sqlutil.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlRecord>
#include <QTime>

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

enum class Kind { Integer, Number, Date, Text, Blob };

Kind kindOf(const QString &declType)
{
    const QString t = declType.toUpper();
    if (t.contains(QLatin1String("INT")))
        return Kind::Integer;
    if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")))
        return Kind::Date;
    if (t.contains(QLatin1String("BLOB")))
        return Kind::Blob;
    if (t.contains(QLatin1String("NUM")) || t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("DEC"))
        || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return Kind::Number;
    return Kind::Text;
}

struct Record {
    int line = 0;
    QStringList fields;
};

// RFC 4180 records: ',' separates fields, '"' quotes a field ('""' inside is
// one quote), quoted fields may hold line breaks. `line` is where the record
// starts.
class CsvReader {
public:
    CsvReader(const QString &text, const QString &file) : m_text(text), m_file(file)
    {
        if (m_text.startsWith(QChar(0xFEFF)))
            m_pos = 1;
    }

    bool next(Record &rec)
    {
        rec.fields.clear();
        if (m_pos >= m_text.size())
            return false;
        rec.line = m_line;
        QString field;
        bool quoted = false, wasQuoted = false;
        while (m_pos < m_text.size()) {
            const QChar c = m_text.at(m_pos++);
            if (quoted) {
                if (c == u'"') {
                    if (m_pos < m_text.size() && m_text.at(m_pos) == u'"') {
                        field += u'"';
                        ++m_pos;
                    } else {
                        quoted = false;
                    }
                } else {
                    if (c == u'\n')
                        ++m_line;
                    field += c;
                }
                continue;
            }
            if (c == u'"') {
                if (!field.isEmpty() || wasQuoted)
                    throw CsvImportError(m_file, m_line, QString(), QStringLiteral("misplaced quote"));
                quoted = wasQuoted = true;
            } else if (c == u',') {
                rec.fields << field;
                field.clear();
                wasQuoted = false;
            } else if (c == u'\r') {
                // part of a line break
            } else if (c == u'\n') {
                ++m_line;
                rec.fields << field;
                return true;
            } else {
                if (wasQuoted)
                    throw CsvImportError(m_file, m_line, QString(), QStringLiteral("text after a closing quote"));
                field += c;
            }
        }
        if (quoted)
            throw CsvImportError(m_file, rec.line, QString(), QStringLiteral("a quoted field is not closed"));
        rec.fields << field;
        return true;
    }

private:
    QString m_text;
    QString m_file;
    qsizetype m_pos = 0;
    int m_line = 1;
};

// A value of the CSV as the database stores it; throws the problem text.
QVariant convert(const QString &raw, Kind kind)
{
    if (raw.isEmpty())
        return QVariant(); // Oracle's empty string is null
    const QString s = raw.trimmed();
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    switch (kind) {
    case Kind::Text:
        return raw;
    case Kind::Integer: {
        if (!number.match(s).hasMatch())
            throw QStringLiteral("'%1' is not a number").arg(raw);
        bool ok = false;
        const qlonglong v = s.toLongLong(&ok);
        if (ok)
            return v;
        const double d = s.toDouble(&ok);
        if (!ok || d != double(qlonglong(d)))
            throw QStringLiteral("'%1' is not a whole number").arg(raw);
        return qlonglong(d);
    }
    case Kind::Number:
        if (!number.match(s).hasMatch())
            throw QStringLiteral("'%1' is not a number (the decimal separator is '.')").arg(raw);
        return s; // the column's numeric affinity stores it as a number
    case Kind::Date: {
        static const QRegularExpression date(QStringLiteral(
            "^(?:(\\d{1,2})/(\\d{1,2})/(\\d{4})|(\\d{4})-(\\d{2})-(\\d{2}))(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
        const QRegularExpressionMatch m = date.match(s);
        if (!m.hasMatch())
            throw QStringLiteral("'%1' is not a date (dd/mm/yyyy or yyyy-mm-dd, optionally with hh:mm:ss)").arg(raw);
        QDate d = m.capturedLength(1) ? QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt())
                                      : QDate(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        QTime t(0, 0, 0);
        if (m.capturedLength(7))
            t = QTime(m.captured(7).toInt(), m.captured(8).toInt(), m.capturedLength(9) ? m.captured(9).toInt() : 0);
        if (!d.isValid() || !t.isValid())
            throw QStringLiteral("'%1' is not a valid date").arg(raw);
        return d.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + t.toString(QStringLiteral("HH:mm:ss"));
    }
    case Kind::Blob: {
        const auto r = QByteArray::fromBase64Encoding(s.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!r)
            throw QStringLiteral("'%1' is not base64 data").arg(raw.left(40));
        return *r;
    }
    }
    return raw;
}

struct Target {
    QString table;               // where the rows go
    QHash<QString, QString> baseColumn;  // object column -> base column ("" = derived)
    QHash<QString, Kind> kind;   // base column -> kind
    QStringList objectColumns;
};

Target resolve(const QSqlDatabase &db, const QString &file, const QString &objectName)
{
    QSqlQuery q = run(db, QStringLiteral("SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view') "
                                         "AND UPPER(name) = ?"), {objectName.toUpper()});
    if (!q.next())
        throw CsvImportError(file, 0, QString(), QStringLiteral("unknown host object %1").arg(objectName));
    const QString name = q.value(0).toString();
    const bool isView = q.value(1).toString() == QLatin1String("view");
    if (name.startsWith(QLatin1String("SYS."), Qt::CaseInsensitive) || name.startsWith(QLatin1String("sqlite_")))
        throw CsvImportError(file, 0, QString(), QStringLiteral("%1 is part of the catalogue and cannot be loaded").arg(name));

    Target t;
    t.table = name;
    auto columnsOf = [&](const QString &obj) {
        QList<QPair<QString, QString>> cols;
        QSqlQuery c = run(db, QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdent(obj)));
        while (c.next())
            cols << qMakePair(c.value(1).toString().toUpper(), c.value(2).toString());
        return cols;
    };
    if (isView) {
        QSqlQuery b = run(db, QStringLiteral("SELECT BASE_TABLE FROM \"SYS.VIEW_TABLES\" WHERE VIEW_NAME = ?"), {name});
        if (!b.next())
            throw CsvImportError(file, 0, QString(), QStringLiteral("the view %1 cannot be loaded").arg(name));
        t.table = b.value(0).toString();
        QHash<QString, QVariant> alias;
        QSqlQuery a = run(db, QStringLiteral("SELECT COLUMN_NAME, BASE_COLUMN FROM \"SYS.VIEW_COLUMNS\" WHERE VIEW_NAME = ?"), {name});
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

qint64 loadFile(const QSqlDatabase &db, const QString &path)
{
    const QString file = QFileInfo(path).fileName();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw CsvImportError(file, 0, QString(), QStringLiteral("cannot be read: %1").arg(f.errorString()));
    const QByteArray bytes = f.readAll();
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes && !bytes.startsWith("\xEF\xBB\xBF"))
        throw CsvImportError(file, 0, QString(), QStringLiteral("is not UTF-8 text"));

    QString objectName = file;
    objectName.chop(4); // ".csv"
    const Target target = resolve(db, file, objectName);

    CsvReader reader(text, file);
    Record header;
    if (!reader.next(header) || (header.fields.size() == 1 && header.fields.first().trimmed().isEmpty()))
        throw CsvImportError(file, 1, QString(), QStringLiteral("no header row"));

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
        if (!ins.exec())
            throw CsvImportError(file, rec.line, QString(), QStringLiteral("rejected by the database: %1")
                                                                 .arg(ins.lastError().databaseText()));
        ++rows;
    }
    return rows;
}

} // namespace

ImportSummary importCsvDirectory(const QSqlDatabase &db, const QString &dir)
{
    const QDir d(dir);
    if (!d.exists())
        throw Exception(QStringLiteral("the folder %1 does not exist").arg(dir));
    const QStringList files = d.entryList({QStringLiteral("*.csv"), QStringLiteral("*.CSV")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        throw Exception(QStringLiteral("the folder %1 holds no CSV file").arg(dir));
    ImportSummary summary;
    inTransaction(db, [&] {
        for (const QString &f : files) {
            summary.rows += loadFile(db, d.filePath(f));
            ++summary.files;
        }
    });
    return summary;
}

} // namespace karvo::hostdb
