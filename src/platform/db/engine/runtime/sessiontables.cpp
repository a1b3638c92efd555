/*
 * Reads the stored definition of a session table into a checked structure and writes a CREATE
 * statement from that structure. The stored text itself never reaches the statement: a small
 * reader takes it apart word by word, and the output is rebuilt from accepted names, listed type
 * words, short numbers and three constraint flags. Anything else raises EDatabaseError. Callers
 * read first and create second, because the writing half quotes names without checking them again.
 */
#include "platform/db/engine/runtime/sessiontables.h"

#include "platform/app/exception.h"

#include <QSet>

#include <algorithm>

namespace karvo::sql::detail {

namespace {

constexpr int kMaxNameLength = 128;

// Only ASCII letters count, so an accented letter is refused. A quote mark, a blank or a dot can
// never be part of a name.
bool isNameStart(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_'; }
bool isNamePart(QChar c) { return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'$' || c == u'#'; }

bool isPlainName(const QString &part)
{
    // The emptiness test must stand before part[0]. It also refuses names such as "A." or ".B",
    // whose split leaves an empty part.
    if (part.isEmpty() || part.size() > kMaxNameLength || !isNameStart(part[0]))
        return false;
    for (QChar c : part)
        if (!isNamePart(c))
            return false;
    return true;
}

// What a message may show of a text read from the file: short, on one line.
QString shown(const QString &text)
{
    // Line breaks and tabs become single blanks here; the loop below replaces remaining control
    // and invisible format characters.
    QString s = text.simplified();
    for (QChar &c : s)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = u'?';
    return s.size() > 40 ? s.left(40) + QStringLiteral("...") : s;
}

// A column list: words, numbers, "(", ")" and "," between blanks.
class ColumnReader {
public:
    explicit ColumnReader(const QString &text) : m_text(text) {}

    bool atEnd()
    {
        skipBlanks();
        return m_pos >= m_text.size();
    }
    bool accept(QChar c)
    {
        skipBlanks();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // A name or a keyword, upper-case; empty when none stands here.
    QString word()
    {
        // When no name starts here, only blanks are consumed and the result is empty. Column names
        // therefore come out in upper case whatever the stored text used.
        skipBlanks();
        const qsizetype start = m_pos;
        if (m_pos < m_text.size() && isNameStart(m_text[m_pos]))
            while (m_pos < m_text.size() && isNamePart(m_text[m_pos]))
                ++m_pos;
        return m_text.mid(start, m_pos - start).toUpper();
    }
    bool acceptWord(const char *keyword)
    {
        // word() moves on even when it reads a different word, so the position is put back for the
        // next keyword to be tried. Whole words are compared: NOTNULL does not count as NOT.
        const qsizetype at = m_pos;
        if (word() == QLatin1String(keyword))
            return true;
        m_pos = at;
        return false;
    }
    // A whole number of at most four digits; empty when none stands here.
    QString number()
    {
        skipBlanks();
        const qsizetype start = m_pos;
        // A fifth digit is left unread, so in "(12345)" the closing parenthesis is not found next
        // and the caller refuses the list.
        while (m_pos < m_text.size() && m_pos - start < 4 && m_text[m_pos] >= u'0' && m_text[m_pos] <= u'9')
            ++m_pos;
        return m_text.mid(start, m_pos - start);
    }

private:
    void skipBlanks()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == u' ' || m_text[m_pos] == u'\t' || m_text[m_pos] == u'\n'
                                         || m_text[m_pos] == u'\r'))
            ++m_pos;
    }

    // A reference, not a copy: the text must outlive the reader.
    const QString &m_text;
    qsizetype m_pos = 0;
};

// The type words a column may have, one word each. "DOUBLE PRECISION" is refused, since PRECISION
// is left over after DOUBLE.
const QSet<QString> &typeWords()
{
    static const QSet<QString> words = {
        QStringLiteral("INTEGER"), QStringLiteral("INT"),      QStringLiteral("BIGINT"), QStringLiteral("NUMERIC"),
        QStringLiteral("NUMBER"),  QStringLiteral("DECIMAL"),  QStringLiteral("REAL"),   QStringLiteral("FLOAT"),
        QStringLiteral("DOUBLE"),  QStringLiteral("TEXT"),     QStringLiteral("VARCHAR"), QStringLiteral("VARCHAR2"),
        QStringLiteral("CHAR"),    QStringLiteral("CLOB"),     QStringLiteral("DATE"),   QStringLiteral("TIMESTAMP"),
        QStringLiteral("BLOB"),
    };
    return words;
}

// Quotes inside the name are not doubled; this relies on names that have passed the checks above.
// A dot stays inside the one identifier.
QString quoted(const QString &name) { return u'"' + name + u'"'; }

} // namespace

SessionTable readSessionTable(const QString &name, const QString &columns)
{
    SessionTable table;
    // One part or two, as in "KARVO_FIS.EMPRESA". An empty name splits into one empty part and is
    // refused too.
    const QStringList parts = name.split(u'.');
    if (parts.size() > 2 || !std::all_of(parts.begin(), parts.end(), isPlainName))
        throw EDatabaseError(
            QStringLiteral("ORA-00903: invalid table name: the database lists \"%1\" as a session table")
                .arg(shown(name)));
    table.name = name;
    // Always throws. The return type is there so that "return refuse()" fits the function. The
    // table name needs no shortening, as it has already been checked.
    auto refuse = [&]() -> SessionTable {
        throw EDatabaseError(QStringLiteral("ORA-00902: invalid datatype: the database declares the session table "
                                            "%1 as \"%2\", which is no list of columns and their types")
                                 .arg(name, shown(columns)));
    };
    ColumnReader in(columns);
    // At least one column is required: an empty list, or a comma at the end, leads to an empty
    // column name and is refused.
    do {
        SessionColumn c;
        c.name = in.word();
        c.type = in.word();
        if (c.name.isEmpty() || c.name.size() > kMaxNameLength || !typeWords().contains(c.type))
            return refuse();
        if (in.accept(u'(')) {
            const QString precision = in.number();
            QString scale;
            if (in.accept(u',') && (scale = in.number()).isEmpty())
                return refuse();
            if (precision.isEmpty() || !in.accept(u')'))
                return refuse();
            // Rebuilt from the parts that were read, so "numeric( 15 , 2 )" becomes NUMERIC(15,2).
            c.type += QString(u'(') + precision + (scale.isEmpty() ? QString() : QString(u',') + scale) + QString(u')');
        }
        // Constraints may come in any order. Another word, such as DEFAULT, ends the loop and is
        // then refused by the atEnd() test after the last column.
        for (;;) {
            if (in.acceptWord("NOT")) {
                if (!in.acceptWord("NULL"))
                    return refuse();
                c.notNull = true;
            } else if (in.acceptWord("PRIMARY")) {
                if (!in.acceptWord("KEY"))
                    return refuse();
                c.primaryKey = true;
            } else if (in.acceptWord("UNIQUE")) {
                c.unique = true;
            } else {
                break;
            }
        }
        table.columns << c;
    } while (in.accept(u','));
    if (!in.atEnd())
        return refuse();
    return table;
}

// The caller supplies the type mapping, as each database has its own type names; the PostgreSQL
// session passes pg::columnType.
QString createSessionTable(const SessionTable &table, const std::function<QString(const SessionColumn &)> &typeOf)
{
    QStringList columns;
    for (const SessionColumn &c : table.columns) {
        QString def = quoted(c.name) + u' ' + typeOf(c);
        if (c.notNull)
            def += QLatin1String(" NOT NULL");
        if (c.primaryKey)
            def += QLatin1String(" PRIMARY KEY");
        if (c.unique)
            def += QLatin1String(" UNIQUE");
        columns << def;
    }
    // IF NOT EXISTS lets a session be set up again on the same connection: a table already there
    // is kept with its rows.
    return QLatin1String("CREATE TEMP TABLE IF NOT EXISTS ") + quoted(table.name) + QLatin1String(" (")
           + columns.join(QLatin1String(", ")) + u')';
}

} // namespace karvo::sql::detail
