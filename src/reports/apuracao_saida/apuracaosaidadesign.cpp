/*
 * Lists the exit register's query components and reads each design text from the apuracao_saida
 * resources.
 */
#include "reports/apuracao_saida/apuracaosaidadesign.h"

#include "reports/common/designresource.h"

namespace karvo::apuracaosaida {

QStringList queryNames()
{
    return {QStringLiteral("Q_Geral"),         QStringLiteral("Q_Total_Geral"),
            QStringLiteral("Q_Estado"),        QStringLiteral("Q_Total_Estado"),
            QStringLiteral("Q_Aliquota"),      QStringLiteral("Q_Total_Aliquota"),
            QStringLiteral("Q_Geral_IPI"),     QStringLiteral("Q_Total_Geral_IPI"),
            QStringLiteral("Q_Estado_IPI"),    QStringLiteral("Q_Total_Estado_IPI"),
            QStringLiteral("Q_Aliquota_IPI"),  QStringLiteral("Q_Total_Aliquota_IPI"),
            QStringLiteral("Q_Divergencias")};
}

QStringList designSql(const QString &queryName)
{
    // The component name in lower case is the resource name, so Q_Geral_IPI reads q_geral_ipi; a
    // query renamed on one side only is no longer found.
    return reports::designSqlIn(QStringLiteral("apuracao_saida"), queryName.toLower());
}

} // namespace karvo::apuracaosaida
