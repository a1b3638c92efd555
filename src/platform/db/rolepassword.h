#pragma once
// Role passwords as "SYS.ROLES" keeps them: a salted, slow key derivation
// (PBKDF2 with HMAC-SHA-256), stored as
//     pbkdf2-sha256$<iterations>$<salt, base64>$<derived key, base64>
// Databases made before hold the bare SHA-256 of the password (64 hex digits):
// still accepted, and replaced by the derived form on the next successful
// SET ROLE.

#include <QString>

namespace karvo::sql {

enum class RolePasswordMatch {
    No,        // wrong password, or a stored value of no known form
    Yes,       // right, stored in the current form
    YesOld,    // right, stored in an older form: store rolePasswordDigest anew
};

// The stored form of `password`, with a new random salt.
QString rolePasswordDigest(const QString &password);

// Whether `password` is the one `stored` was made from.
RolePasswordMatch matchRolePassword(const QString &stored, const QString &password);

} // namespace karvo::sql
