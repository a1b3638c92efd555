#pragma once
// Signing credentials of a signed book: a certificate with its private key
// and the chain that came with it, from a PKCS#12 file (an "A1" certificate)
// or a PKCS#11 token or smart card (an "A3" certificate).
//
// The password or PIN is read from a file (SignerSource::pinFile) or, without
// one, from the environment (KARVO_SIGN_PIN); never from a command line. It is
// wiped from memory once the credential is open and appears in no message. A
// refused password or PIN fails with a message that says so; a token's
// private key stays on the token (it signs there).

#include <QByteArray>
#include <QString>

#include <memory>

namespace karvo::sign {

struct SignerSource {
    // A PKCS#12 file, or a PKCS#11 URI ("pkcs11:token=...;object=..." and/or
    // "id=..."; a URI with a PIN in it is refused).
    QString source;
    // The PKCS#11 module of a URI; empty: the system's p11-kit configuration
    // (p11-kit's proxy module, which offers every configured module).
    QString module;
    // The file holding the password or PIN (one trailing line end is not part
    // of it); empty: the environment variable KARVO_SIGN_PIN.
    QString pinFile;

    bool isSet() const { return !source.isEmpty(); }
    bool isToken() const { return source.startsWith(QLatin1String("pkcs11:")); }
};

// Who a certificate names, as a fiscal book prints it: ICP-Brasil certificates
// carry the holder's name and CPF (a person) or CNPJ (a company) in their
// common name, "NAME:NUMBER"; other certificates the number, if any, in the
// subject's serialNumber.
struct SignerIdentity {
    QString name;          // the holder's name
    QString document;      // the CPF or CNPJ, formatted (123.456.789-09, 12.345.678/0001-95); else as given
    QString documentKind;  // "CPF", "CNPJ", or empty for another number or none
    QString location;      // the subject's locality and state ("Curitiba - PR"); empty when it names none
};

class Signer {
public:
    // Opens the credential of `source`. Throws karvo::Exception (in the
    // session's language) when it cannot be read, the password or PIN is
    // missing or refused, or no certificate with its private key is found.
    static std::unique_ptr<Signer> open(const SignerSource &source);

    ~Signer();
    Signer(const Signer &) = delete;
    Signer &operator=(const Signer &) = delete;

    SignerIdentity identity() const;

    // A detached CMS SignedData over `data`: SHA-256, the signed attributes
    // content-type, message-digest and signing-certificate-v2 (no signing
    // time: a PDF signature dates itself), the signer's certificate and the
    // chain as the source holds it. DER. The same data and an RSA key give the
    // same bytes. Throws karvo::Exception when the key cannot sign.
    QByteArray signDetached(const QByteArray &data) const;

    // The DER size of the certificates the signature carries.
    int certificatesSize() const;

    struct Parts;   // the OpenSSL objects (signer.cpp)

private:
    explicit Signer(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> m_parts;
};

// The identity a certificate (DER) names.
SignerIdentity identityOfCertificate(const QByteArray &der);

} // namespace karvo::sign
