/*
 * Builds the table of report queries to be timed and the plain scans they are measured against.
 * allCases() takes each statement from its report's own design text and adds the parameters, the
 * kind of note lines it reads and its yardstick. For a given scope, params() and companies() then
 * supply what to bind and which companies to stage. The Lines value ties a case to its scan:
 * scopeScanSql() and viewsOf() both switch on it, so a new kind needs a branch in each. The scans
 * find their companies under key 1 of KARVO.CLAUSULA_IN, which must be filled beforehand.
 */
#include "querycases.h"

#include "reports/aliquota_cfop/aliquotacfopdesign.h"
#include "reports/apuracao/apuracaowindow.h"
#include "reports/apuracao_entrada/apuracaoentradadesign.h"
#include "reports/apuracao_saida/apuracaosaidadesign.h"
#include "reports/detalhamento_uf/bystatedesign.h"

#include <algorithm>

namespace querycases {

namespace {

// With nothing staged under key 1 this matches no line, so a scan gives a count of 0 and a null
// sum.
const char *const kCompanies = "N.CODIGO_EMPRESA IN (SELECT NUMERO FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1)";

// View and period are spliced in as text, so they must be fixed SQL, and the period has to name
// its columns through the alias N. The :DATA_ names stay in the text to be bound later.
QString linesOf(const char *view, const char *period)
{
    return QStringLiteral("SELECT N.VALOR_CONTABIL FROM %1 N WHERE %2 AND %3")
        .arg(QLatin1String(view), QLatin1String(period), QLatin1String(kCompanies));
}

const char *const kEntries = "KARVO_FIS.V_NOTA_ENTRADA_ICMS";
const char *const kExits = "KARVO_FIS.V_NOTA_SAIDA_ICMS";

} // namespace

QString scopeScanSql(Lines lines)
{
    QString inner;
    switch (lines) {
    case Lines::EntryBookDate:
        inner = linesOf(kEntries, "N.DATA_LIVRO BETWEEN :DATA_INICIAL AND :DATA_FINAL");
        break;
    case Lines::EntryArrivalDate:
        inner = linesOf(kEntries, "N.DATA_SAIDA_ENTRADA BETWEEN :DATA_INICIAL AND :DATA_FINAL");
        break;
    case Lines::ExitIssueDate:
        inner = linesOf(kExits, "N.DATA_EMISSAO BETWEEN :DATA_INICIAL AND :DATA_FINAL");
        break;
    case Lines::ExitDepartureRange:
        // A half-open range, where + 1 adds a day to the date. With 31 January as the last day, a
        // departure at 18:30 that day is counted, while a BETWEEN would stop at its midnight.
        inner = linesOf(kExits, "N.DATA_SAIDA_ENTRADA >= :DATA_INICIAL AND N.DATA_SAIDA_ENTRADA < :DATA_FINAL + 1");
        break;
    case Lines::EntryBookAndExitIssue:
        // UNION ALL matters because only the amount is selected: two lines of 100.00 must count as
        // two, and a plain UNION would merge them.
        inner = linesOf(kEntries, "N.DATA_LIVRO BETWEEN :DATA_INICIAL AND :DATA_FINAL") + QStringLiteral(" UNION ALL ")
                + linesOf(kExits, "N.DATA_EMISSAO BETWEEN :DATA_INICIAL AND :DATA_FINAL");
        break;
    }
    return QStringLiteral("SELECT COUNT(*), SUM(X.VALOR_CONTABIL) FROM (%1) X").arg(inner);
}

QStringList viewsOf(Lines lines)
{
    switch (lines) {
    case Lines::EntryBookDate:
    case Lines::EntryArrivalDate:
        return {QLatin1String(kEntries)};
    case Lines::ExitIssueDate:
    case Lines::ExitDepartureRange:
        return {QLatin1String(kExits)};
    case Lines::EntryBookAndExitIssue:
        // Leaves the switch for the final return, which names both views, entries first.
        break;
    }
    return {QLatin1String(kEntries), QLatin1String(kExits)};
}

karvo::sql::Params QueryCase::params(const Scope &scope) const
{
    // Works on a copy, so the same case can be bound for one scope after another. The period goes
    // in under the case's own names, DATA and DATAF for most of the entries register.
    karvo::sql::Params p = fixed;
    p.insert(fromParam, scope.from);
    p.insert(toParam, scope.to);
    return p;
}

std::vector<int> QueryCase::companies(const Scope &scope, const std::vector<int> &granted) const
{
    return benchscopes::scopeCompanies(scope, granted, skipsFaultyCompany);
}

std::vector<QueryCase> allCases()
{
    using karvo::sql::Params;
    std::vector<QueryCase> cases;
    // Looks the yardstick up by id, so part and name must be set before a case is added. The case
    // is taken by value, which leaves the caller's object usable afterwards.
    const auto add = [&cases](QueryCase c) {
        c.yardstick = yardstickSql(c.id());
        cases.push_back(std::move(c));
    };
    const auto joined = [](const QStringList &lines) { return lines.join(QLatin1Char('\n')); };

    // By state: the window binds the period only.
    for (const char *design : {"entrada_q_geral", "entrada_q_natureza", "saida_q_geral", "saida_q_natureza"}) {
        QueryCase c;
        c.part = QStringLiteral("bystate");
        c.name = QString::fromLatin1(design);
        c.sql = joined(karvo::bystate::designSql(c.name));
        // The design name decides both settings: "saida_q_geral" reads exits by issue date and
        // skips the faulty company, "entrada_q_geral" reads entries by book date and keeps it.
        const bool exits = c.name.startsWith(QLatin1String("saida"));
        c.lines = exits ? Lines::ExitIssueDate : Lines::EntryBookDate;
        c.skipsFaultyCompany = exits;
        add(c);
    }

    // The entries register, for ICMS (TIPO 1) and IPI (TIPO 2), every CFOP and
    // category: the register queries, their one total text, the divergences.
    for (int tipo : {1, 2}) {
        for (const char *query : {"q_geral", "q_estado", "q_aliquota", "q_total"}) {
            QueryCase c;
            c.part = QStringLiteral("entradas");
            // The suffix keeps ids unique across the two passes: "q_geral" becomes
            // entradas/q_geral and entradas/q_geral_ipi. The design text is still fetched by the
            // bare name, as both taxes share it.
            c.name = QString::fromLatin1(query) + (tipo == 2 ? QStringLiteral("_ipi") : QString());
            c.sql = joined(karvo::apuracao::designSql(karvo::apuracaoentrada::kFolder, QString::fromLatin1(query)));
            c.lines = Lines::EntryArrivalDate;
            c.fromParam = QStringLiteral("DATA");
            c.toParam = QStringLiteral("DATAF");
            c.fixed = Params{{QStringLiteral("CODIGO_NATUREZA_OPERACAO"), 0.0},
                             {QStringLiteral("SUB_NIVEL"), 0.0},
                             {QStringLiteral("TIPO"), tipo}};
            // q_total is the one query of the four that gets no CATEGORIA.
            if (qstrcmp(query, "q_total") != 0)
                c.fixed.insert(QStringLiteral("CATEGORIA"), 0.0);
            add(c);
        }
    }
    {
        // Outside the loop over the taxes, so it is added once, without TIPO or CATEGORIA, and it
        // keeps the default period names.
        QueryCase c;
        c.part = QStringLiteral("entradas");
        c.name = QStringLiteral("q_divergencias");
        c.sql = joined(karvo::apuracao::designSql(karvo::apuracaoentrada::kFolder, c.name));
        c.lines = Lines::EntryArrivalDate;
        c.fixed = Params{{QStringLiteral("CODIGO_NATUREZA_OPERACAO"), 0.0}, {QStringLiteral("SUB_NIVEL"), 0.0}};
        add(c);
    }

    // The exits register: its window always matches the CFOP on its
    // whole-number part (SUB_NIVEL 1); the divergences take the tax too.
    for (const QString &query : karvo::apuracaosaida::queryNames()) {
        QueryCase c;
        c.part = QStringLiteral("saidas");
        c.name = query;
        c.sql = joined(karvo::apuracaosaida::designSql(query));
        c.lines = Lines::ExitDepartureRange;
        c.fixed = Params{{QStringLiteral("CODIGO_NATUREZA_OPERACAO"), 0.0}, {QStringLiteral("SUB_NIVEL"), 1.0}};
        // The comparison is case-sensitive, so it relies on the exact spelling that queryNames()
        // returns.
        if (query == QLatin1String("Q_Divergencias"))
            c.fixed.insert(QStringLiteral("TIPO"), 1.0);
        c.skipsFaultyCompany = true;
        add(c);
    }

    // The rate by CFOP: every CFOP and state, then a CFOP list and a state.
    {
        // Kept unchanged because both cases below start from it.
        const QString design = joined(karvo::aliquotacfop::designSql(QStringLiteral("q_relatorio")));
        QueryCase c;
        c.part = QStringLiteral("aliquotacfop");
        c.name = QStringLiteral("q_relatorio");
        c.sql = design;
        c.lines = Lines::EntryBookAndExitIssue;
        // The null state stands for every state.
        c.fixed = Params{{QStringLiteral("UF"), QVariant()}};
        add(c);

        // Reuses the case just added, so part and lines carry over; name, text and parameters are
        // replaced.
        c.name = QStringLiteral("q_relatorio_5102_1102_PR");
        // replace() edits in place, hence the copy of the design. The first case leaves the
        // placeholder as it is; here the filter for the two codes takes its place.
        c.sql = QString(design).replace(
            karvo::aliquotacfop::kFiltroPlaceholder,
            karvo::aliquotacfop::cfopFilterSql(karvo::aliquotacfop::parseCfopList(QStringLiteral("5102,1102")).codes));
        c.fixed = Params{{QStringLiteral("UF"), QStringLiteral("PR")}};
        add(c);
    }
    return cases;
}

} // namespace querycases
