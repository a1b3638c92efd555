#pragma once
// A certificate and its private key on a PKCS#11 token (signer.cpp's token
// source). libp11 holds the module and the session; the key signs on the
// token for as long as `session` lives.

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace karvo::sign {

struct TokenKey {
    EVP_PKEY *key = nullptr;            // owned
    X509 *certificate = nullptr;        // owned
    STACK_OF(X509) *chain = nullptr;    // owned: the issuers found on the token, nearest first
    std::shared_ptr<void> session;      // the module, its slots and the login
};

// Logs in to the token `uri` names with `pin` and finds the certificate it
// names (by object label and/or id; without them, the first certificate whose
// private key the token holds). `module` empty: p11-kit's proxy. Throws
// karvo::Exception.
TokenKey openTokenKey(const QString &uri, const QString &module, const QByteArray &pin);

} // namespace karvo::sign
