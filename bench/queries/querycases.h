#pragma once
// The report queries the benches time, as one table: each query's design text
// as its window runs it (placeholders left empty unless the case fills them),
// the parameters the window binds for a period, the note lines it reads (for
// the scans it is measured against) and, for one query of each report family,
// a statement written by hand for plain SQLite that returns the same rows.
//
// The companies of a run are staged under key 1 of KARVO.CLAUSULA_IN, as the
// windows do (benchdb::stageCompanies).

#include "../common/scopes.h"

#include "platform/db/engine/oracleengine.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

namespace querycases {

// The cases that look the exits' state up with a scalar subquery leave the
// demo's faulty company out of the all-companies scope (benchscopes).
using benchscopes::kFaultyCompany;

// Which note lines a query reads: the view(s) and the company and period
// filter of the query itself.
enum class Lines {
    EntryBookDate,       // V_NOTA_ENTRADA_ICMS, DATA_LIVRO BETWEEN the days
    EntryArrivalDate,    // V_NOTA_ENTRADA_ICMS, DATA_SAIDA_ENTRADA BETWEEN the days
    ExitIssueDate,       // V_NOTA_SAIDA_ICMS, DATA_EMISSAO BETWEEN the days
    ExitDepartureRange,  // V_NOTA_SAIDA_ICMS, DATA_SAIDA_ENTRADA from the first day to before the day after the last
    EntryBookAndExitIssue, // both: the rate by CFOP's entries by book date and exits by issue date
};

// COUNT(*) and SUM(VALOR_CONTABIL) of the lines, in the host dialect, with
// the period bound as DATA_INICIAL and DATA_FINAL and the companies under key 1.
QString scopeScanSql(Lines lines);

// COUNT(*) and SUM(VALOR_CONTABIL) of a whole view.
inline QString viewScanSql(const QString &view)
{
    return QStringLiteral("SELECT COUNT(*), SUM(VALOR_CONTABIL) FROM %1").arg(view);
}

// The views the lines are in ("KARVO_FIS.V_NOTA_ENTRADA_ICMS", ...).
QStringList viewsOf(Lines lines);

// Company 1 over January 2025 and every granted company over 2025; a scope's
// scanParams() bind the period as scopeScanSql takes it.
using benchscopes::Scope;
using benchscopes::standardScopes;

struct QueryCase {
    QString part;   // "bystate", "entradas", "saidas", "aliquotacfop"
    QString name;   // unique within its part
    QString sql;    // host dialect
    Lines lines = Lines::EntryBookDate;
    QString fromParam = QStringLiteral("DATA_INICIAL");
    QString toParam = QStringLiteral("DATA_FINAL");
    karvo::sql::Params fixed;         // the window's other parameters
    bool skipsFaultyCompany = false;  // leaves kFaultyCompany out of the all-companies scope
    // Plain SQLite (no dialect layer) returning the same rows; empty when the
    // family's yardstick is another query. Binds :DATA_INICIAL and :DATA_FINAL
    // as 'YYYY-MM-DD 00:00:00' and reads the companies from the session
    // table "KARVO.CLAUSULA_IN".
    QString yardstick;

    QString id() const { return part + QLatin1Char('/') + name; }
    karvo::sql::Params params(const Scope &scope) const;
    std::vector<int> companies(const Scope &scope, const std::vector<int> &granted) const;
};

// Every report query on main, in report order: the four by-state queries, the
// entries assessment register's, the exits register's and the rate by CFOP's
// (every CFOP and state; and a CFOP list with a state, as the filter splices
// it). The windows' company checks and category list are left out: they read
// one row of a small table.
std::vector<QueryCase> allCases();

// The yardstick texts (yardsticks.cpp), by case id; empty for the others.
QString yardstickSql(const QString &caseId);

// A date as the engine stores and binds it.
inline QString dayText(const QDate &d)
{
    return d.toString(Qt::ISODate) + QStringLiteral(" 00:00:00");
}

} // namespace querycases
