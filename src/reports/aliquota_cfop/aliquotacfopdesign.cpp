/*
 * Finds the report's SQL and layout in its resource folder and turns the CFOP text typed by the
 * user into a filter for that SQL. parseCfopList must come before cfopFilterSql, which pastes its
 * argument into the query unchecked.
 */
#include "aliquotacfopdesign.h"

#include "platform/app/language.h"
#include "reports/common/designresource.h"

#include <QRegularExpression>

namespace karvo::aliquotacfop {

namespace {
const QString kFolder = QStringLiteral("aliquota_cfop");
}

QStringList designSql(const QString &name)
{
    return reports::designSqlIn(kFolder, name);
}

QString layoutPath(const QString &name)
{
    return reports::layoutPathIn(kFolder, name);
}

CfopList parseCfopList(const QString &text)
{
    CfopList result;
    if (text.trimmed().isEmpty())
        return result;

    // Only whole numbers reach the query text: digits with an optional sign,
    // written back as the number itself.
    static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]{1,18}$"));
    QStringList codes;
    for (const QString &piece : text.split(u',')) {
        const QString entry = piece.trimmed();
        if (entry.isEmpty()) {
            result.error = sessionText("Lista de CFOPs inválida: há um código vazio entre as vírgulas.",
                                       "Lista de CFOP no válida: hay un código vacío entre las comas.",
                                       "Invalid CFOP list: there is an empty code between the commas.");
            return result;
        }
        bool ok = false;
        // At most 18 digits pass the pattern, which always fits a qlonglong. "+5102" and "05102"
        // both end up as 5102, while "51x" leaves `ok` false.
        const qlonglong code = wholeNumber.match(entry).hasMatch() ? entry.toLongLong(&ok, 10) : 0;
        if (!ok) {
            result.error = sessionText("Lista de CFOPs inválida: \"%1\" não é um número inteiro.",
                                       "Lista de CFOP no válida: \"%1\" no es un número entero.",
                                       "Invalid CFOP list: \"%1\" is not a whole number.")
                               .arg(entry);
            return result;
        }
        codes << QString::number(code);
    }
    // Set only once every entry has passed, so a refused list carries no codes. "5102," is refused
    // too: the split yields an empty last entry.
    result.codes = codes.join(u',');
    return result;
}

QString cfopFilterSql(const QString &codes)
{
    // An empty list would give "IN ()", which is not valid SQL, so callers leave the filter out in
    // that case.
    return QStringLiteral("AND TRUNC(N.CFOP) IN (") + codes + QStringLiteral(")");
}

} // namespace karvo::aliquotacfop
