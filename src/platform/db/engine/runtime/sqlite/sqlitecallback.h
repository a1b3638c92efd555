#pragma once
// SQLite calls the functions the engine registers from its own C frames, and
// no C++ exception may pass through those (it would end the process). Every
// registered function is wrapped here: running out of memory fails the
// statement with ORA-04030, any other exception with ORA-00600, and the
// connection stays usable.

#include <new>
#include <sqlite3.h>

namespace karvo::sql::detail {

using ScalarFunction = void (*)(sqlite3_context *, int, sqlite3_value **);
using FinalFunction = void (*)(sqlite3_context *);

inline constexpr const char *kOutOfMemory = "ORA-04030: out of process memory when trying to allocate memory";
inline constexpr const char *kFunctionFailed = "ORA-00600: internal error code, arguments: [function failed]";

// A scalar function, or the step or inverse of an aggregate.
template <ScalarFunction F>
void guarded(sqlite3_context *ctx, int argc, sqlite3_value **argv) noexcept
{
    try {
        F(ctx, argc, argv);
    } catch (const std::bad_alloc &) {
        sqlite3_result_error(ctx, kOutOfMemory, -1);
    } catch (...) {
        sqlite3_result_error(ctx, kFunctionFailed, -1);
    }
}

// The final or value step of an aggregate.
template <FinalFunction F>
void guardedFinal(sqlite3_context *ctx) noexcept
{
    try {
        F(ctx);
    } catch (const std::bad_alloc &) {
        sqlite3_result_error(ctx, kOutOfMemory, -1);
    } catch (...) {
        sqlite3_result_error(ctx, kFunctionFailed, -1);
    }
}

} // namespace karvo::sql::detail
