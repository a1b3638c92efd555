/*
 * Recognises built-in names by lookup in one fixed set, which is filled on the first call and only
 * read afterwards. The match is exact, so the caller has to pass upper case: SUBSTR is found,
 * substr is not.
 */
#include "platform/db/engine/frontend/builtins.h"

#include <QSet>

namespace karvo::sql::detail {

bool isBuiltinFunction(const QString &name)
{
    // Scalar, aggregate and window functions share the set, so UPPER, SUM and ROW_NUMBER all give
    // true. The answer therefore says nothing about where a call may stand or how many arguments
    // it takes.
    static const QSet<QString> names = {
        QStringLiteral("NVL"),
        QStringLiteral("COALESCE"),
        QStringLiteral("SUM"),
        QStringLiteral("AVG"),
        QStringLiteral("GREATEST"),
        QStringLiteral("LEAST"),
        QStringLiteral("UPPER"),
        QStringLiteral("LOWER"),
        QStringLiteral("INITCAP"),
        QStringLiteral("LENGTH"),
        QStringLiteral("SUBSTR"),
        QStringLiteral("INSTR"),
        QStringLiteral("LPAD"),
        QStringLiteral("RPAD"),
        QStringLiteral("TRIM"),
        QStringLiteral("LTRIM"),
        QStringLiteral("RTRIM"),
        QStringLiteral("REPLACE"),
        QStringLiteral("TO_CHAR"),
        QStringLiteral("TO_NUMBER"),
        QStringLiteral("TO_DATE"),
        QStringLiteral("TRUNC"),
        QStringLiteral("ROUND"),
        QStringLiteral("MOD"),
        QStringLiteral("ABS"),
        QStringLiteral("FLOOR"),
        QStringLiteral("CEIL"),
        QStringLiteral("SIGN"),
        QStringLiteral("ADD_MONTHS"),
        QStringLiteral("LAST_DAY"),
        QStringLiteral("CHR"),
        QStringLiteral("COUNT"),
        QStringLiteral("MIN"),
        QStringLiteral("MAX"),
        QStringLiteral("ROW_NUMBER"),
        QStringLiteral("RANK"),
        QStringLiteral("DENSE_RANK"),
        QStringLiteral("LAG"),
        QStringLiteral("LEAD"),
        QStringLiteral("FIRST_VALUE"),
        QStringLiteral("LAST_VALUE"),
    };
    return names.contains(name);
}

} // namespace karvo::sql::detail
