/*
 * Stands between the engine's Oracle-flavoured world and a PostgreSQL server, in both directions.
 * On the way out, declared types become server column types and parameter values become literal
 * text that is placed straight into a statement. On the way back, an SQLSTATE and its message
 * become one line starting with an ORA- number. The support script belongs to both paths: its
 * functions do conversions on the server and raise ORA- texts themselves, which the error
 * translation hands on unchanged. Nothing here keeps state, but a statement that calls a k_
 * function needs the script to have been run on that database.
 */
#include "platform/db/engine/runtime/pg/pgruntime.h"

#include "platform/app/exception.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QSet>

#include <cmath>

namespace karvo::sql::pg {

// Looks for fragments anywhere in the declaration, and the first group that matches decides.
// Lengths and precisions are dropped: NUMERIC(15,2) gives numeric and VARCHAR2(10) gives text, so
// the server enforces neither limit.
QString columnType(const QString &declared)
{
    const QString t = declared.trimmed().toUpper();
    // A DATE here carries a time of day to the whole second, as Oracle's does, so the server's own
    // date type would lose the hours.
    if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")))
        return QStringLiteral("timestamp(0)");
    if (t.contains(QLatin1String("INT")))
        return QStringLiteral("bigint");
    static const char *const numeric[] = {"NUM", "DEC", "REAL", "FLOA", "DOUB"};
    for (const char *word : numeric)
        if (t.contains(QLatin1String(word)))
            return QStringLiteral("numeric"); // any scale: what was stored is kept
    if (t.contains(QLatin1String("BLOB")))
        return QStringLiteral("bytea");
    // Whatever matched nothing above ends here, such as TEXT, CHAR, CLOB or an empty declaration.
    return QStringLiteral("text");
}

QString literal(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("NULL");
    // The variant's own type picks the form, not what it contains: the integer 12 becomes 12,
    // while the string "12" becomes '12' and stays a text for the server.
    switch (v.typeId()) {
    case QMetaType::Bool:
        // Booleans are written as the numbers 1 and 0, not as the server's true and false, which
        // do not compare with numeric columns.
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const QString n = v.toString();
        // The parentheses keep a minus sign away from what stands before it: with -5 put into
        // "A-?1", the bare text would be "A--5", and "--" starts an SQL comment. With them it
        // reads "A-(-5)".
        return n.startsWith(u'-') ? u'(' + n + u')' : n;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        // This must come before the formatting, which would yield "nan" or "inf", words the server
        // would read as column names.
        if (!std::isfinite(d))
            throw EDatabaseError(QStringLiteral("ORA-01722: invalid number"));
        // Writes the fewest digits that read back as the same double, so 0.1 stays 0.1. Negative
        // zero compares equal to 0.0 and is replaced by it, so "-0" is never written.
        const QString n = QString::number(d == 0.0 ? 0.0 : d, 'g', QLocale::FloatingPointShortest);
        return n.startsWith(u'-') ? u'(' + n + u')' : n;
    }
    case QMetaType::QDate:
        // A date alone is written as midnight of that day, so that it has the same type as the
        // date columns, timestamp(0).
        return QLatin1String("TIMESTAMP '") + v.toDate().toString(QStringLiteral("yyyy-MM-dd")) + QLatin1String(" 00:00:00'");
    case QMetaType::QDateTime:
        // Fractions of a second are cut off, not rounded: 10:00:00.900 is written as 10:00:00. The
        // clock fields are written as the value holds them, with no zone in the literal.
        return QLatin1String("TIMESTAMP '") + v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u'\'';
    case QMetaType::QByteArray:
        // Two hex digits for each byte. An empty array gives '\x'::bytea, a value of zero bytes,
        // whereas an empty text below becomes NULL.
        return QLatin1String("'\\x") + QString::fromLatin1(v.toByteArray().toHex()) + QLatin1String("'::bytea");
    default: {
        QString text = v.toString();
        // Oracle makes no difference between an empty text and NULL, so a comparison with an empty
        // parameter behaves as one with NULL.
        if (text.isEmpty())
            return QStringLiteral("NULL");
        text.remove(QChar(0)); // the server's texts cannot hold NUL
        text.replace(u'\'', QLatin1String("''"));
        return u'\'' + text + u'\'';
    }
    }
}

QString oracleErrorText(const QString &sqlState, const QString &messageIn)
{
    QString message = messageIn.trimmed();
    for (const char *prefix : {"ERROR:", "FATAL:"})
        if (message.startsWith(QLatin1String(prefix)))
            message = message.mid(int(qstrlen(prefix))).trimmed();
    // Only the first line is kept; details, hints and the quoted statement follow on later lines.
    message = message.section(u'\n', 0, 0).trimmed();
    // Texts raised by the database's own functions already are Oracle's.
    const int ora = int(message.indexOf(QLatin1String("ORA-")));
    // This has to come before the SQLSTATE tests. k_impl_date raises ORA-01839 with state 22008,
    // which the tests below would turn into ORA-01847. Anything in front of "ORA-" is cut off.
    if (ora >= 0)
        return message.mid(ora);
    // Returns the nth quoted name of the message, counted from 1. Splitting at the quote marks
    // puts names at the odd positions 1, 3, 5, hence 2 * nth - 1. A dotted name is quoted part by
    // part: "KARVO_FIS.EMPRESA" becomes "KARVO_FIS"."EMPRESA".
    auto quoted = [&](int nth) {
        const QString name = message.section(u'"', 2 * nth - 1, 2 * nth - 1);
        QStringList parts = name.split(u'.');
        for (QString &p : parts)
            p = u'"' + p.toUpper() + u'"';
        return parts.join(u'.');
    };
    const QString state = sqlState.trimmed().toUpper();
    if (state == QLatin1String("42P01"))
        return QStringLiteral("ORA-00942: table or view does not exist");
    if (state == QLatin1String("42703"))
        return QStringLiteral("ORA-00904: %1: invalid identifier").arg(quoted(1));
    if (state == QLatin1String("42883")) {
        // One state covers both unknown operators and unknown functions. A missing operator means
        // that the operand types do not go together, so it is reported as a type error.
        if (message.contains(QLatin1String("operator does not exist")))
            return QStringLiteral("ORA-00932: inconsistent datatypes (%1)").arg(message);
        // From "function foo(integer, text) does not exist" the second word is "foo(integer,", and
        // the part before the parenthesis gives FOO.
        return QStringLiteral("ORA-00904: \"%1\": invalid identifier")
            .arg(message.section(u' ', 1, 1).section(u'(', 0, 0).toUpper());
    }
    if (state == QLatin1String("42804") || state == QLatin1String("42846"))
        return QStringLiteral("ORA-00932: inconsistent datatypes (%1)").arg(message);
    if (state == QLatin1String("42702"))
        return QStringLiteral("ORA-00918: column ambiguously defined");
    if (state == QLatin1String("23505"))
        return QStringLiteral("ORA-00001: unique constraint violated (%1)").arg(quoted(1));
    if (state == QLatin1String("23502"))
        return QStringLiteral("ORA-01400: cannot insert NULL into (%1.%2)").arg(quoted(2), quoted(1));
    if (state == QLatin1String("23503"))
        return QStringLiteral("ORA-02291: integrity constraint violated - parent key not found");
    // The first quoted name in this message is the table; the constraint is the second.
    if (state == QLatin1String("23514"))
        return QStringLiteral("ORA-02290: check constraint violated (%1)").arg(quoted(2));
    if (state == QLatin1String("21000"))
        return QStringLiteral("ORA-01427: single-row subquery returns more than one row");
    if (state == QLatin1String("22012"))
        return QStringLiteral("ORA-01476: divisor is equal to zero");
    if (state == QLatin1String("22P02") || state == QLatin1String("22007")) {
        // Both states stand for text that could not be read as a value, and only the type named in
        // the message tells a bad date from a bad number.
        if (message.contains(QLatin1String("timestamp")) || message.contains(QLatin1String("date")))
            return QStringLiteral("ORA-01858: a non-numeric character was found where a numeric was expected");
        return QStringLiteral("ORA-01722: invalid number");
    }
    if (state == QLatin1String("22008"))
        return QStringLiteral("ORA-01847: day of month must be between 1 and last day of month");
    if (state == QLatin1String("22003"))
        return QStringLiteral("ORA-01438: value larger than specified precision allowed for this column");
    if (state == QLatin1String("42803"))
        return QStringLiteral("ORA-00979: not a GROUP BY expression");
    if (state == QLatin1String("42601"))
        return QStringLiteral("ORA-00933: SQL command not properly ended (%1)").arg(message);
    if (state == QLatin1String("55P03"))
        return QStringLiteral("ORA-00054: resource busy and acquire with NOWAIT specified");
    if (state == QLatin1String("40P01"))
        return QStringLiteral("ORA-00060: deadlock detected while waiting for resource");
    // Class 08 holds the connection errors. The message is tested too because libpq reports a lost
    // connection itself, without an SQLSTATE from the server.
    if (state.startsWith(QLatin1String("08")) || message.contains(QLatin1String("no connection to the server")))
        return QStringLiteral("ORA-03113: end-of-file on communication channel");
    if (state == QLatin1String("54001"))
        return QStringLiteral("ORA-00907: missing right parenthesis (statement nested too deeply)");
    // The server's own first line is kept as the argument, so an unmapped error can still be
    // identified.
    return QStringLiteral("ORA-00600: internal error code, arguments: [%1]").arg(message);
}

QStringList supportScript()
{
    // Order matters: orafce comes first because k_to_char(numeric) calls oracle.to_char, and the
    // server normally checks SQL function bodies on creation, so "SYS.SETTINGS" must exist before
    // k_sysdate. Each statement can be repeated. Overloads let values that already have the right
    // type pass through. In k_impl_number, ' 1,5 ' becomes 1.5, while '1.234,5' is refused because
    // a comma allows no point beside it. In k_impl_date, '31/02/2024' has a valid shape, fails in
    // to_timestamp and is reported as ORA-01839.
    return {
        QStringLiteral("CREATE EXTENSION IF NOT EXISTS orafce"),
        // The host session's implicit conversion of text to a number: blanks
        // around it allowed, blanks alone are NULL, one decimal comma.
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION k_impl_number(v numeric) RETURNS numeric
LANGUAGE sql IMMUTABLE AS 'SELECT v')"),
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION k_impl_number(v text) RETURNS numeric
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE t text := btrim(v, ' ');
BEGIN
  IF t = '' THEN RETURN NULL; END IF;
  IF t ~ ',' THEN
    IF t !~ '^[+-]?[0-9]*,[0-9]*$' OR t !~ '[0-9]' THEN
      RAISE EXCEPTION 'ORA-01722: invalid number' USING ERRCODE = '22P02';
    END IF;
    t := replace(t, ',', '.');
  END IF;
  IF t !~ '^[+-]?([0-9]+[.]?[0-9]*|[.][0-9]+)([eE][+-]?[0-9]+)?$' THEN
    RAISE EXCEPTION 'ORA-01722: invalid number' USING ERRCODE = '22P02';
  END IF;
  RETURN t::numeric;
END $$)"),
        // Text to a date: the stored form 'YYYY-MM-DD[ HH24:MI:SS]' or the
        // session's 'DD/MM/YYYY[ HH24:MI:SS]'. NULL (an unset date
        // parameter) stays NULL: both conversions are STRICT.
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION k_impl_date(v timestamp) RETURNS timestamp(0)
LANGUAGE sql IMMUTABLE AS 'SELECT v')"),
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION k_impl_date(v text) RETURNS timestamp(0)
LANGUAGE plpgsql IMMUTABLE STRICT AS $$
DECLARE t text := btrim(v);
DECLARE m text;
BEGIN
  IF t = '' THEN RETURN NULL; END IF;
  IF t ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}( [0-9]{2}:[0-9]{2}:[0-9]{2})?$' THEN
    m := 'YYYY-MM-DD HH24:MI:SS';
  ELSIF t ~ '^[0-9]{1,2}/[0-9]{1,2}/[0-9]{4}( [0-9]{1,2}:[0-9]{1,2}:[0-9]{1,2})?$' THEN
    m := 'DD/MM/YYYY HH24:MI:SS';
  ELSIF t ~ '[[:alpha:]]' THEN
    RAISE EXCEPTION 'ORA-01858: a non-numeric character was found where a numeric was expected' USING ERRCODE = '22007';
  ELSE
    RAISE EXCEPTION 'ORA-01861: literal does not match format string' USING ERRCODE = '22007';
  END IF;
  BEGIN
    RETURN to_timestamp(t, m)::timestamp(0);
  EXCEPTION WHEN datetime_field_overflow OR invalid_datetime_format THEN
    RAISE EXCEPTION 'ORA-01839: date not valid for month specified' USING ERRCODE = '22008';
  END;
END $$)"),
        // The server clock: CLOCK_FIXED stops it, CLOCK_OFFSET_DAYS moves it.
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION k_sysdate() RETURNS timestamp(0)
LANGUAGE sql STABLE AS $$
SELECT (COALESCE((SELECT to_timestamp(btrim("VALUE"), 'YYYY-MM-DD HH24:MI:SS')::timestamp
                    FROM "SYS.SETTINGS" WHERE "NAME" = 'CLOCK_FIXED'), localtimestamp(0))
        + COALESCE((SELECT "VALUE"::numeric FROM "SYS.SETTINGS" WHERE "NAME" = 'CLOCK_OFFSET_DAYS'), 0)
          * INTERVAL '1 day')::timestamp(0)
$$)"),
        // TO_CHAR: a number that does not fit its format is '#' over the
        // format's whole width (sign place included), as in Oracle.
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION k_to_char(v numeric, f text) RETURNS text
LANGUAGE sql IMMUTABLE AS $$
SELECT CASE WHEN strpos(pg_catalog.to_char(v, f), '#') > 0 THEN repeat('#', length(pg_catalog.to_char(v, f)))
            ELSE pg_catalog.to_char(v, f) END
$$)"),
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION k_to_char(v timestamp, f text) RETURNS text
LANGUAGE sql IMMUTABLE AS 'SELECT pg_catalog.to_char(v, f)')"),
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION k_to_char(v numeric) RETURNS text
LANGUAGE sql IMMUTABLE AS 'SELECT oracle.to_char(v)')"),
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION k_to_char(v text) RETURNS text
LANGUAGE sql IMMUTABLE AS 'SELECT v')"),
        QStringLiteral(R"(CREATE OR REPLACE FUNCTION k_user() RETURNS text LANGUAGE sql IMMUTABLE AS $$SELECT 'KARVO'::text$$)"),
    };
}

} // namespace karvo::sql::pg
