#pragma once
// The built-in functions of the dialect. With DECODE and NVL2 (which the
// writer turns into CASE) they are every function the dialect knows: any other
// name that is no stored routine of the catalogue is refused (ORA-00904), so
// that no function of the database's own (SQLite's extensions, the engine's
// helpers, a server's file functions) is callable. Each writer says what a
// built-in becomes on its database.

#include <QString>

namespace karvo::sql::detail {

// Whether an upper-case name is one of the dialect's built-in functions
// (DECODE and NVL2 aside).
bool isBuiltinFunction(const QString &name);

} // namespace karvo::sql::detail
