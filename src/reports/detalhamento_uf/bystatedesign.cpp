/*
 * Looks up query texts and layout paths by name, fixing the resource folder for the shared design
 * lookup.
 */
#include "bystatedesign.h"

#include "reports/common/designresource.h"

namespace karvo::bystate {

namespace {
const QString kFolder = QStringLiteral("detalhamento_uf");
}

QStringList designSql(const QString &name)
{
    return reports::designSqlIn(kFolder, name);
}

QString layoutPath(const QString &name)
{
    return reports::layoutPathIn(kFolder, name);
}

} // namespace karvo::bystate
