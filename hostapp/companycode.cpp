/*
 * Turns the text of --company into an int by a pattern test, a 64-bit parse and a range check, and
 * words the refusal with the same upper limit.
 */
#include "companycode.h"

#include "hosttexts.h"

#include <QRegularExpression>

namespace karvo::hostapp {

std::optional<int> parseCompanyCode(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^\\s*\\+?[0-9]+\\s*$"));
    if (!digits.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong code = text.trimmed().toLongLong(&ok);
    // 2147483648 still parses as a qlonglong but exceeds the limit, so it is refused before the
    // narrowing to int.
    if (!ok || code < 1 || code > kMaxCompanyCode)
        return std::nullopt;
    return int(code);
}

QString companyCodeRefused()
{
    return hostText("--company recebe o código de uma empresa: um número inteiro de 1 a %1").arg(kMaxCompanyCode);
}

} // namespace karvo::hostapp
