#include "bystatedesign.h"

#include "reports/common/designresource.h"

namespace karvo::bystate {

QStringList designSql(const QString &name)
{
    return reports::designSql(QStringLiteral("detalhamento_uf"), name);
}

QString layoutPath(const QString &name)
{
    return reports::layoutPath(QStringLiteral("detalhamento_uf"), name);
}

} // namespace karvo::bystate
