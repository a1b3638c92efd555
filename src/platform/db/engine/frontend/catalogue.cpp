#include "platform/db/engine/frontend/catalogue.h"

#include "platform/app/exception.h"
#include "platform/db/engine/frontend/sqlparser.h"

namespace karvo::sql::detail {

void addCatalogueTable(Catalogue &cat, const QString &table)
{
    const QString name = table.toUpper();
    cat.tables.insert(name);
    const int dot = int(name.indexOf(u'.'));
    if (dot > 0) {
        cat.schemas.insert(name.left(dot));
        QStringList &list = cat.bySuffix[name.mid(dot + 1)];
        if (!list.contains(name))
            list << name;
    }
}

void addCatalogueRoutine(Catalogue &cat, const QString &name, const QString &kind, const QString &params,
                                 const QString &body)
{
    Routine r;
    r.name = name.trimmed().toUpper();
    r.isFunction = kind.trimmed().toUpper() != QLatin1String("PROCEDURE");
    for (const QString &p : params.split(u',', Qt::SkipEmptyParts))
        if (!p.trimmed().isEmpty())
            r.params << p.trimmed().toUpper();
    r.body = body;
    if (r.isFunction) {
        try {
            r.parsedBody = parseExpression(r.body);
        } catch (const EDatabaseError &) {
            r.parsedBody.reset(); // reported when the function is called
        }
    }
    const int dot = int(r.name.indexOf(u'.'));
    if (dot > 0)
        cat.schemas.insert(r.name.left(dot));
    cat.routines.insert(r.name, r);
}
QString resolvedTable(const Catalogue &cat, const Name &n, QString *objectName)
{
    if (objectName)
        *objectName = n.parts.last();
    if (n.parts.size() == 1) {
        const QString &t = n.parts[0];
        if (!n.quoted[0] && !cat.tables.contains(t)) {
            const QStringList candidates = cat.bySuffix.value(t);
            if (candidates.size() == 1)
                return candidates.first();
        }
        return t;
    }
    // SCHEMA.OBJECT is one table name. Other dotted names are kept whole too,
    // so that the database reports the missing table.
    return n.joined();
}

ColumnKind kindOfDeclaredType(const QString &type)
{
    // Dates first: "DATETIME" and "TIMESTAMP" are dates, not numbers.
    if (type.contains(QLatin1String("DATE")) || type.contains(QLatin1String("TIME")))
        return ColumnKind::Date;
    static const char *const numeric[] = {"INT", "NUM", "DEC", "REAL", "FLOA", "DOUB"};
    for (const char *word : numeric)
        if (type.contains(QLatin1String(word)))
            return ColumnKind::Number;
    return ColumnKind::Other; // text, or no declared type (a view's expression)
}

} // namespace karvo::sql::detail
