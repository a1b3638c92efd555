#pragma once
// OpenSSL's error queue as one line of text (it never holds a password or
// PIN), emptied.

#include <QString>
#include <QStringList>

#include <openssl/err.h>

namespace karvo::sign {

inline QString takeOpenSslError()
{
    QStringList texts;
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof buffer);
        texts << QString::fromLatin1(buffer);
    }
    return texts.isEmpty() ? QStringLiteral("unknown error") : texts.join(QStringLiteral("; "));
}

} // namespace karvo::sign
