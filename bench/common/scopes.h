#pragma once
// The two scopes the database benches run a report or a query at, on the
// cached demo database: company 1 over January 2025 (the company-month) and
// every granted company over 2025.

#include "platform/db/engine/oracleengine.h"

#include <QDate>
#include <QString>
#include <algorithm>
#include <iterator>
#include <vector>

namespace benchscopes {

// The demo holds one deliberate fault: in July 2025 a note of company 3 has
// two property states, so the exits' scalar subquery for the state returns two
// rows (ORA-01427). What looks the state up that way leaves company 3 out of
// the all-companies scope.
inline constexpr int kFaultyCompany = 3;

struct Scope {
    QString key;    // for the CSV files: "company1-2025-01", "all-2025"
    QString label;  // for the tables
    QDate from, to;
    bool allCompanies = false;
    // The period bound as DATA_INICIAL and DATA_FINAL.
    karvo::sql::Params scanParams() const
    {
        return {{QStringLiteral("DATA_INICIAL"), from}, {QStringLiteral("DATA_FINAL"), to}};
    }
};

// Company 1 over January 2025 and every granted company over 2025.
inline std::vector<Scope> standardScopes()
{
    return {
        {QStringLiteral("company1-2025-01"), QStringLiteral("company 1, 2025-01"), QDate(2025, 1, 1),
         QDate(2025, 1, 31), false},
        {QStringLiteral("all-2025"), QStringLiteral("all granted, 2025"), QDate(2025, 1, 1), QDate(2025, 12, 31), true},
    };
}

// The scopes whose keys are listed (all of them for an empty list), in the
// standard order.
inline std::vector<Scope> pickScopes(const QStringList &keys)
{
    std::vector<Scope> picked;
    for (const Scope &s : standardScopes())
        if (keys.isEmpty() || keys.contains(s.key))
            picked.push_back(s);
    return picked;
}

// The companies of a scope: company 1, or every granted one (without the
// faulty company when asked).
inline std::vector<int> scopeCompanies(const Scope &scope, const std::vector<int> &granted, bool skipsFaultyCompany)
{
    if (!scope.allCompanies)
        return {1};
    std::vector<int> out;
    std::copy_if(granted.begin(), granted.end(), std::back_inserter(out),
                 [skipsFaultyCompany](int c) { return !(skipsFaultyCompany && c == kFaultyCompany); });
    return out;
}

// The scope's label when the faulty company is left out.
inline QString scopeLabel(const Scope &scope, bool skipsFaultyCompany)
{
    if (scope.allCompanies && skipsFaultyCompany)
        return QStringLiteral("all but %1, 2025").arg(kFaultyCompany);
    return scope.label;
}

} // namespace benchscopes
