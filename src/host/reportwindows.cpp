/*
 * Pairs each window export name with the function that creates its window, in one table that
 * callers read by reference.
 */
#include "host/reportwindows.h"

#include "reports/aliquota_cfop/aliquotacfopentradasaida.h"
#include "reports/apuracao_entrada/rel_apuracao_icms.h"
#include "reports/apuracao_saida/rel_apuracao_icms_saida.h"
#include "reports/detalhamento_uf/bystatewindow.h"

namespace karvo {

const std::vector<BuiltInReportWindow> &builtInReportWindows()
{
    // Built on the first call, so it does not depend on the order in which globals are set up, and
    // the returned reference stays valid after the call.
    static const std::vector<BuiltInReportWindow> windows = {
        {QStringLiteral("Ex_F_Rel_Apuracao_ICMS"), &createRelApuracaoIcms},
        {QStringLiteral("Ex_F_Rel_Apuracao_ICMS_Saida"), &createRelApuracaoIcmsSaida},
        {QStringLiteral("Ex_F_Rel_Detalhamento_Entrada_UF"), &createRelDetalhamentoEntradaUF},
        {QStringLiteral("Ex_F_Rel_Detalhamento_Saida_UF"), &createRelDetalhamentoSaidaUF},
        {QStringLiteral("Ex_F_AliquotaCFOPEntradaSaida"), &createAliquotaCFOPEntradaSaida},
    };
    return windows;
}

} // namespace karvo
