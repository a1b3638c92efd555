#pragma once
// The dialect's built-in functions, registered on a SQLite connection.
//
// Scalar: k_add k_sub k_mul k_div k_neg (exact decimal arithmetic; a date plus
// or minus a number of days, date minus date in days), k_concat, k_upper,
// k_lower, k_initcap, k_length, k_substr, k_instr, k_lpad, k_rpad, k_trim,
// k_ltrim, k_rtrim, k_replace, k_to_char, k_to_number, k_to_date, k_trunc,
// k_round, k_mod, k_abs, k_floor, k_ceil, k_sign, k_add_months, k_last_day,
// k_sysdate, k_user; k_impl_number and k_impl_date, the host session's
// implicit conversion of a value meeting a NUMBER or DATE column (text in the
// session's forms '5102,1' and '31/01/2025' becomes a number or a date).
// Aggregate and window: k_sum, k_avg (exact decimal), k_single (one value or
// ORA-01427).
// Every text result that would be '' is NULL, as in the host dialect. Errors
// carry Oracle texts (ORA-01722, ORA-01476, ...). No text result is longer
// than kMaxTextLength (ORA-01489), no date leaves the years 1 to 9999
// (ORA-01841), and no exception leaves a function (sqlitecallback.h).

struct sqlite3;

namespace karvo::sql::detail {

// The longest text a built-in gives, in UTF-16 units: the host's longest
// VARCHAR2 in SQL. A longer result (||, LPAD, REPLACE ...) fails with
// ORA-01489 instead of taking memory without bound.
constexpr int kMaxTextLength = 32767;

// `owner` is passed to `destroy` when the connection closes (or the functions
// are registered again); the engine uses it to drop its per-connection state.
void registerFunctions(sqlite3 *db, void *owner, void (*destroy)(void *));

} // namespace karvo::sql::detail
