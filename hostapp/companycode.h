#pragma once
// The company code of --company, read alike by every command.

#include <QString>

#include <optional>

namespace karvo::hostapp {

// The largest company code --company takes.
constexpr int kMaxCompanyCode = 2147483647;

// The code `text` names: a whole number from 1 to kMaxCompanyCode, written
// as digits (an optional sign, spaces around). Anything else (1.5, 1e3, nan,
// inf, a number out of range) is nullopt.
std::optional<int> parseCompanyCode(const QString &text);

// The message that refuses a --company value, in the session's language.
QString companyCodeRefused();

} // namespace karvo::hostapp
