#pragma once
// The CSV side of `import`: records of a file as RFC 4180 has them, and the
// values of their fields as the database stores them (see importCsvDirectory).

#include "hostdb/hostdb.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace karvo::hostdb::detail {

// What a column holds, from its declared type.
enum class Kind { Integer, Number, Date, Text, Blob };
Kind kindOf(const QString &declType);

struct Record {
    int line = 0;
    QStringList fields;
};

// RFC 4180 records: ',' separates fields, '"' quotes a field ('""' inside is
// one quote), quoted fields may hold line breaks. A line ends at LF or CR LF;
// a CR anywhere else outside quotes is refused. `line` is where the record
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
                // Part of a line break (CR LF, or the last character); a CR
                // of its own inside a field is data that only a quoted field
                // can hold, never dropped.
                if (m_pos < m_text.size() && m_text.at(m_pos) != u'\n')
                    throw CsvImportError(m_file, m_line, columnName(rec.fields.size()),
                                         QStringLiteral("a carriage return inside a field that is not quoted "
                                                        "(quote the field to keep it)"));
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

    // The names of the columns, for the errors of the records after the
    // header.
    void setColumnNames(const QStringList &names) { m_columns = names; }

private:
    QString columnName(qsizetype index) const { return index < m_columns.size() ? m_columns.at(index) : QString(); }

    QStringList m_columns;
    QString m_text;
    QString m_file;
    qsizetype m_pos = 0;
    int m_line = 1;
};

// The offset of the first byte from `start` on that is not part of a well-formed
// UTF-8 sequence (no overlong forms, no surrogates, nothing past U+10FFFF), or -1.
qsizetype firstInvalidUtf8(const QByteArray &bytes, qsizetype start);

// A value of the CSV as the database stores it; throws the problem text (a
// QString) when it does not fit the kind.
QVariant convert(const QString &raw, Kind kind);

} // namespace karvo::hostdb::detail
