#pragma once
// Design texts (queries) and layouts of the report windows, compiled in as Qt
// resources under ":/reports/<folder>/": "<name>.sql" and "<name>.xml".

#include <QString>
#include <QStringList>

namespace karvo::reports {

// The design text of a query as lines (no trailing empty line), e.g.
// designSqlLines("detalhamento_uf", "entrada_q_geral"). Throws
// karvo::Exception for an unknown name.
QStringList designSqlLines(const QString &folder, const QString &name);

// Resource path of a layout (for Report::load), e.g.
// designLayoutPath("aliquota_cfop", "rb_aliquota") ->
// ":/reports/aliquota_cfop/rb_aliquota.xml". Throws karvo::Exception for an
// unknown name.
QString designLayoutPath(const QString &folder, const QString &name);

} // namespace karvo::reports
