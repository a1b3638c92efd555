/*
 * Answers small questions about companies, keys and the server clock, and maintains keyed value
 * lists, with a local query on the shared database alias for each database call. The session's
 * current company lives in the database package, so CompanyLogo and CurrentCompany follow whatever
 * was last set there. Text substitution is separate: ReplaceInQuerySql applies ReplaceAll to a
 * query the caller owns.
 */
#include "data/dbroutines.h"

#include "platform/app/exception.h"
#include "platform/app/formats.h"
#include "platform/db/query.h"

#include <QMetaType>

namespace {

// Accented letters keep their case: "São Paulo" becomes "SãO PAULO".
QString upperAscii(const QString &text)
{
    QString result = text;
    for (QChar &c : result) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return result;
}

} // namespace

QString CompanyName(double codigoEmpresa)
{
    if (codigoEmpresa <= 0)
        return QStringLiteral("<Todas>");

    karvo::Query q(karvo::kDataBase);
    q.setSql({QStringLiteral("select RAZAO_SOCIAL NOME from KARVO_FIS.EMPRESA WHERE Codigo_Empresa=:empresa")});
    q.paramByName(QStringLiteral("empresa")).setAsFloat(codigoEmpresa);
    q.open();
    return upperAscii(q.fieldByName(QStringLiteral("NOME")).asString());
}

// The picture counts as absent when no row matches, the column is null or QImage cannot decode the
// bytes; callers cannot tell these from a database error.
std::unique_ptr<QImage> CompanyLogo()
{
    try {
        karvo::Query q(karvo::kDataBase);
        q.setSql({QStringLiteral("SELECT LOGOTIPO FROM KARVO_FIS.EMPRESA"),
                  QStringLiteral(" WHERE CODIGO_EMPRESA = KARVO.PKG_KARVO.GET_EMPRESA")});
        q.open();
        if (q.isEmpty())
            return nullptr;
        karvo::Field &logo = q.fieldByName(QStringLiteral("LOGOTIPO"));
        if (logo.isNull())
            return nullptr;
        auto image = std::make_unique<QImage>();
        if (!image->loadFromData(logo.asBytes()))
            return nullptr;
        return image;
    } catch (...) {
        return nullptr;
    }
}

QVariant LookupValue(const QString &table, const QString &resultColumn, const QString &keyColumn,
                     const QString &condition, const QVariant &key)
{
    karvo::Query q(karvo::kDataBase);
    QStringList lines{QStringLiteral("SELECT ") + resultColumn + QStringLiteral(" FROM ") + table
                      + QStringLiteral(" WHERE ") + keyColumn + QStringLiteral(" = :1")};
    // The parentheses keep an OR inside the condition from escaping the key test: "A=1 OR B=2"
    // still applies only to rows with the given key.
    if (!condition.isEmpty())
        lines << QStringLiteral("AND (") + condition + QStringLiteral(")");
    q.setSql(lines);
    q.paramByName(QStringLiteral("1")).setAsString(karvo::variantToText(key));
    q.open();
    if (q.isEmpty())
        return QVariant();
    // If several rows match, the first one fetched wins, as the statement has no ordering.
    return q.field(0).asVariant();
}

QVariant CurrentCompany()
{
    karvo::Query q(karvo::kDataBase);
    q.setSql({QStringLiteral("select KARVO.PKG_KARVO.Get_Empresa EMPRESA from dual")});
    q.open();
    return QVariant(int(q.fieldByName(QStringLiteral("EMPRESA")).asInteger()));
}

QDateTime ServerDateTime()
{
    karvo::Query q(karvo::kDataBase);
    // The quotes keep the alias in mixed case; Oracle would fold an unquoted one to DATA.
    q.setSql({QStringLiteral("SELECT SYSDATE \"Data\" FROM DUAL")});
    q.open();
    return q.fieldByName(QStringLiteral("Data")).asDateTime();
}

void ClearInList(int chave)
{
    karvo::Query q(karvo::kDataBase);
    q.setSql({QStringLiteral("DELETE KARVO.CLAUSULA_IN WHERE CHAVE = :Chave")});
    q.paramByName(QStringLiteral("Chave")).setAsInteger(chave);
    q.execSql();
}

// Only inserts, so values pile up under a key; call ClearInList first when a key is reused for a
// new list.
void AddToInList(int chave, const QVariant &value)
{
    // The value's type picks the column. 64-bit and unsigned integers, booleans,
    // nulls and anything else the list cannot hold are refused.
    QString column;
    // Nulls are tested first because a null QVariant can still report a type such as Int, which
    // would otherwise pick a column.
    switch (value.isNull() ? QMetaType::UnknownType : value.metaType().id()) {
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::Float:
    case QMetaType::Double:
    case QMetaType::UChar:
        // The fragment also closes the column list, giving "( CHAVE , NUMERO ) VALUES ( :CHAVE ,
        // :DADOS )" once the lines are joined.
        column = QStringLiteral("NUMERO ) ");
        break;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        column = QStringLiteral("DATA )");
        break;
    case QMetaType::QString:
    case QMetaType::QByteArray:
        column = QStringLiteral("CARACTER ) ");
        break;
    default:
        throw karvo::Exception(QStringLiteral("Tipo de dado inválido!"));
    }

    karvo::Query q(karvo::kDataBase);
    q.setSql({QStringLiteral("INSERT INTO KARVO.CLAUSULA_IN ( CHAVE , "), column,
              QStringLiteral("VALUES ( :CHAVE , :DADOS )")});
    q.paramByName(QStringLiteral("CHAVE")).setAsInteger(chave);
    // Whichever column was picked, the value is bound as text, so variantToText decides the form
    // in which numbers and dates arrive.
    q.paramByName(QStringLiteral("DADOS")).setAsString(karvo::variantToText(value));
    q.execSql();
}

void ReplaceInQuerySql(karvo::Query &query, const QString &placeholder, const QString &replacement)
{
    QStringList lines = query.sql();
    for (QString &line : lines)
        line = ReplaceAll(line, placeholder, replacement);
    // The statement is set again even if no line contained the placeholder.
    query.setSql(lines);
}

QString ReplaceAll(const QString &text, const QString &pattern, const QString &replacement)
{
    // An empty pattern would match without moving the search position forward, and the loop below
    // would never end.
    if (pattern.isEmpty())
        return text;
    QString result;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(pattern, from, Qt::CaseSensitive);
        if (at < 0) {
            result += QStringView(text).mid(from);
            return result;
        }
        result += QStringView(text).mid(from, at - from);
        result += replacement;
        // Continuing after the match in the source text keeps replacements out of the search: "a"
        // to "aa" turns "aba" into "aabaa". Matches do not overlap: "aa" to "b" turns "aaa" into
        // "ba".
        from = at + pattern.size();
    }
}
