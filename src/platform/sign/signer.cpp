/*
 * Turns a PKCS#12 file or a PKCS#11 token into a signer that can name its holder and sign data.
 * Signer::open reads the secret first, then takes one of two ways: openPkcs12 parses the file
 * itself, while openTokenKey hands over a key that stays on the token. Both ways end in a
 * Signer::Parts, which owns the OpenSSL objects and is what the other Signer methods read.
 * Failures to open or sign become translated exceptions, and a certificate that cannot be parsed
 * in identityOfCertificate gives an empty identity instead.
 */
#include "platform/sign/signer.h"

#include "platform/app/exception.h"
#include "platform/app/language.h"
#include "platform/sign/pkcs11token_p.h"
#include "platform/sign/opensslerror_p.h"

#include <QFile>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/ess.h>
#include <openssl/pkcs12.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

namespace karvo::sign {

// Owns its three raw pointers from the moment they are stored, so code that throws while filling a
// Parts leaks nothing. A null member is allowed: the free functions in the destructor ignore it.
struct Signer::Parts {
    EVP_PKEY *key = nullptr;
    X509 *certificate = nullptr;
    STACK_OF(X509) *chain = nullptr;
    std::shared_ptr<void> session;   // a token's; released after the key

    ~Parts()
    {
        EVP_PKEY_free(key);
        X509_free(certificate);
        // Frees the issuers as well as the stack; sk_X509_free alone would leave the certificates
        // allocated.
        sk_X509_pop_free(chain, X509_free);
        // Last on purpose: a token key works only while the module and login behind it live, so
        // the key must be freed before them.
        session.reset();
    }
};

namespace {

// The password or PIN, wiped when it goes.
class Secret {
public:
    explicit Secret(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    ~Secret() { OPENSSL_cleanse(m_bytes.data(), size_t(m_bytes.size())); }
    // With copying deleted a secret has one owner. readSecret can still return one by value,
    // because the result is built directly in the caller's variable.
    Secret(const Secret &) = delete;
    Secret &operator=(const Secret &) = delete;
    const QByteArray &bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};

// The file wins over the environment when both are given. The error messages name the file or the
// source, not the secret.
Secret readSecret(const SignerSource &source)
{
    if (!source.pinFile.isEmpty()) {
        QFile file(source.pinFile);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(sessionText("Não foi possível ler o arquivo da senha \"%1\".",
                                        "No se pudo leer el archivo de la contraseña \"%1\".",
                                        "Cannot read the password file \"%1\".")
                                .arg(source.pinFile));
        QByteArray bytes = file.readAll();
        // One line end closes the line; it is not part of the secret.
        if (bytes.endsWith('\n'))
            bytes.chop(1);
        // Tested after the line feed, so a Windows line end goes whole: "1234\r\n" becomes
        // "1234\n" without its "\r" only because "\n" was removed first. "1234\n\n" keeps one "\n"
        // as part of the secret.
        if (bytes.endsWith('\r'))
            bytes.chop(1);
        return Secret(std::move(bytes));
    }
    // Tests for set, not for non-empty: a variable that is set but empty counts as an empty
    // password.
    if (!qEnvironmentVariableIsSet("KARVO_SIGN_PIN"))
        throw Exception(sessionText("Falta a senha ou o PIN de \"%1\": informe-o em KARVO_SIGN_PIN ou num arquivo "
                                    "(--sign-pin-file).",
                                    "Falta la contraseña o el PIN de \"%1\": infórmelo en KARVO_SIGN_PIN o en un "
                                    "archivo (--sign-pin-file).",
                                    "No password or PIN for \"%1\": give it in KARVO_SIGN_PIN or in a file "
                                    "(--sign-pin-file).")
                            .arg(source.source));
    return Secret(qgetenv("KARVO_SIGN_PIN"));
}

std::unique_ptr<Signer::Parts> openPkcs12(const QString &path, const QByteArray &password)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(sessionText("Não foi possível ler o certificado \"%1\".", "No se pudo leer el certificado \"%1\".",
                                    "Cannot read the certificate \"%1\".")
                            .arg(path));
    const QByteArray der = file.readAll();
    // Drops errors left in the thread's queue by earlier OpenSSL calls, so the text reported below
    // belongs to this file.
    ERR_clear_error();
    // d2i_PKCS12 moves the pointer it is given, hence a separate variable instead of the array's
    // own address.
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    PKCS12 *p12 = d2i_PKCS12(nullptr, &p, long(der.size()));
    if (!p12)
        throw Exception(sessionText("\"%1\" não é um arquivo PKCS#12 (%2).", "\"%1\" no es un archivo PKCS#12 (%2).",
                                    "\"%1\" is not a PKCS#12 file (%2).")
                            .arg(path, takeOpenSslError()));
    auto parts = std::make_unique<Signer::Parts>();
    // The MAC is checked apart from the parsing so that a wrong password gets its own message. A
    // file without a MAC skips this check, and a failure to decrypt it is then reported as a file
    // that cannot be opened.
    const bool macOk = !PKCS12_mac_present(p12) || PKCS12_verify_mac(p12, password.constData(), int(password.size()));
    const bool parsed = macOk && PKCS12_parse(p12, password.constData(), &parts->key, &parts->certificate, &parts->chain);
    PKCS12_free(p12);
    if (!macOk || !parsed) {
        const QString why = takeOpenSslError();
        if (!macOk)
            throw Exception(sessionText("A senha do certificado \"%1\" foi recusada.",
                                        "La contraseña del certificado \"%1\" fue rechazada.",
                                        "The password of the certificate \"%1\" was refused.")
                                .arg(path));
        throw Exception(sessionText("Não foi possível abrir o certificado \"%1\" (%2).",
                                    "No se pudo abrir el certificado \"%1\" (%2).", "Cannot open the certificate \"%1\" (%2).")
                            .arg(path, why));
    }
    // Parsing can succeed on a file that holds only certificates or only a key, so both pointers
    // are tested before use.
    if (!parts->key || !parts->certificate)
        throw Exception(sessionText("O arquivo \"%1\" não tem um certificado com a sua chave privada.",
                                    "El archivo \"%1\" no tiene un certificado con su clave privada.",
                                    "The file \"%1\" holds no certificate with its private key.")
                            .arg(path));
    if (!X509_check_private_key(parts->certificate, parts->key))
        throw Exception(sessionText("A chave privada de \"%1\" não é a do seu certificado.",
                                    "La clave privada de \"%1\" no es la de su certificado.",
                                    "The private key in \"%1\" is not its certificate's.")
                            .arg(path));
    return parts;
}

// Reads the first entry of the kind `nid`, converted to UTF-8 from whatever string type the
// certificate uses, and trimmed. A missing entry and one that cannot be converted both give an
// empty string.
QString entryText(const X509_NAME *name, int nid)
{
    const int at = X509_NAME_get_index_by_NID(name, nid, -1);
    if (at < 0)
        return QString();
    const ASN1_STRING *data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at));
    unsigned char *utf8 = nullptr;
    const int size = ASN1_STRING_to_UTF8(&utf8, data);
    if (size < 0)
        return QString();
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(utf8), size).trimmed();
    OPENSSL_free(utf8);
    return text;
}

// An empty text is not a number here, so a common name that ends in a colon is left whole by
// identityOf.
bool allDigits(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!c.isDigit())
            return false;
    return true;
}

SignerIdentity identityOf(const X509 *certificate)
{
    const X509_NAME *subject = X509_get_subject_name(certificate);
    SignerIdentity id;
    QString number;
    id.name = entryText(subject, NID_commonName);
    // The last colon splits the name, and only when digits alone follow it: "NOME:12345678909"
    // gives "NOME" and "12345678909", "A:B:123" gives "A:B" and "123". A colon in first place does
    // not count, as it would leave no name.
    if (const qsizetype colon = id.name.lastIndexOf(u':'); colon > 0 && allDigits(id.name.mid(colon + 1))) {
        number = id.name.mid(colon + 1);
        id.name = id.name.left(colon).trimmed();
    } else {
        number = entryText(subject, NID_serialNumber);
    }
    // The kind is judged by length alone, without checking the verification digits: 12345678909
    // becomes 123.456.789-09 and 12345678000195 becomes 12.345.678/0001-95. Any other number is
    // kept as it is, with an empty kind.
    if (number.size() == 11 && allDigits(number)) {
        id.documentKind = QStringLiteral("CPF");
        id.document = number.left(3) + u'.' + number.mid(3, 3) + u'.' + number.mid(6, 3) + u'-' + number.mid(9);
    } else if (number.size() == 14 && allDigits(number)) {
        id.documentKind = QStringLiteral("CNPJ");
        id.document = number.left(2) + u'.' + number.mid(2, 3) + u'.' + number.mid(5, 3) + u'/' + number.mid(8, 4) + u'-'
                      + number.mid(12);
    } else {
        id.document = number;
    }
    QStringList place;
    // Empty parts are left out before joining, so a subject with only a state gives "PR" and not "
    // - PR".
    for (const int nid : {NID_localityName, NID_stateOrProvinceName})
        if (const QString part = entryText(subject, nid); !part.isEmpty())
            place << part;
    id.location = place.join(QStringLiteral(" - "));
    return id;
}

// Marked noreturn because signDetached uses its pointers straight after each check and relies on
// control not coming back from here.
[[noreturn]] void cannotSign(const QString &why)
{
    throw Exception(ErrorKind::ReportOutput,
                    sessionText("Não foi possível assinar: %1", "No se pudo firmar: %1", "Cannot sign: %1").arg(why));
}

} // namespace

Signer::Signer(std::unique_ptr<Parts> parts) : m_parts(std::move(parts)) {}

// Defined here and not in the header, since the unique_ptr needs the complete Parts to delete it.
Signer::~Signer() = default;

std::unique_ptr<Signer> Signer::open(const SignerSource &source)
{
    const Secret secret = readSecret(source);
    if (!source.isToken())
        return std::unique_ptr<Signer>(new Signer(openPkcs12(source.source, secret.bytes())));
    TokenKey token = openTokenKey(source.source, source.module, secret.bytes());
    auto parts = std::make_unique<Parts>();
    // TokenKey has no destructor of its own, so copying the pointers passes their ownership to
    // Parts. The session must come along, or the key would lose its login when `token` goes.
    parts->key = token.key;
    parts->certificate = token.certificate;
    parts->chain = token.chain;
    parts->session = std::move(token.session);
    return std::unique_ptr<Signer>(new Signer(std::move(parts)));
}

SignerIdentity Signer::identity() const { return identityOf(m_parts->certificate); }

int Signer::certificatesSize() const
{
    // With a null output i2d_X509 only returns the length. The sum covers the same certificates
    // that signDetached embeds; without a chain sk_X509_num gives -1 and the loop does not run.
    int size = i2d_X509(m_parts->certificate, nullptr);
    for (int i = 0; i < sk_X509_num(m_parts->chain); ++i)
        size += i2d_X509(sk_X509_value(m_parts->chain, i), nullptr);
    return size;
}

// Hashes the data, builds the SignedData around that hash, signs the attributes, then encodes the
// result. `data` itself never enters the structure. The unique_ptr frees the structure when a step
// throws.
QByteArray Signer::signDetached(const QByteArray &data) const
{
    ERR_clear_error();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestSize = 0;
    if (!EVP_Digest(data.constData(), size_t(data.size()), digest, &digestSize, EVP_sha256(), nullptr))
        cannotSign(takeOpenSslError());

    // Built part by part: OpenSSL's one-call signing adds a signing time, which
    // a PAdES signature leaves to the PDF's own /M.
    std::unique_ptr<PKCS7, decltype(&PKCS7_free)> p7(PKCS7_new(), PKCS7_free);
    if (!p7 || !PKCS7_set_type(p7.get(), NID_pkcs7_signed) || !PKCS7_content_new(p7.get(), NID_pkcs7_data))
        cannotSign(takeOpenSslError());
    PKCS7_SIGNER_INFO *si = PKCS7_add_signature(p7.get(), m_parts->certificate, m_parts->key, EVP_sha256());
    if (!si || !PKCS7_add_certificate(p7.get(), m_parts->certificate))
        cannotSign(takeOpenSslError());
    for (int i = 0; i < sk_X509_num(m_parts->chain); ++i)
        if (!PKCS7_add_certificate(p7.get(), sk_X509_value(m_parts->chain, i)))
            cannotSign(takeOpenSslError());
    // A null type stands for pkcs7-data, matching the content created above. The digest ties the
    // signature to `data`, since the key signs the attributes and not the data directly.
    if (!PKCS7_add_attrib_content_type(si, nullptr) || !PKCS7_add1_attrib_digest(si, digest, int(digestSize)))
        cannotSign(takeOpenSslError());

    // Binds the signature to this one certificate by its SHA-256 hash; the final 1 adds its issuer
    // and serial number.
    ESS_SIGNING_CERT_V2 *essV2 = OSSL_ESS_signing_cert_v2_new_init(EVP_sha256(), m_parts->certificate, nullptr, 1);
    unsigned char *essDer = nullptr;
    const int essSize = essV2 ? i2d_ESS_SIGNING_CERT_V2(essV2, &essDer) : -1;
    ESS_SIGNING_CERT_V2_free(essV2);
    ASN1_STRING *essValue = essSize > 0 ? ASN1_STRING_new() : nullptr;
    // The bytes are copied, so essDer can be freed on the next line whether or not this worked.
    const bool essSet = essValue && ASN1_STRING_set(essValue, essDer, essSize);
    OPENSSL_free(essDer);
    // The value is already DER, so it is added as a ready-made SEQUENCE. On success the attribute
    // owns essValue, which is why only the failure branch frees it.
    if (!essSet || !PKCS7_add_signed_attribute(si, NID_id_smime_aa_signingCertificateV2, V_ASN1_SEQUENCE, essValue)) {
        ASN1_STRING_free(essValue);
        cannotSign(takeOpenSslError());
    }

    // Signs the encoded attributes as they stand now, so every signed attribute must be added
    // before this line; a later one would make the signature invalid.
    if (PKCS7_SIGNER_INFO_sign(si) <= 0)
        cannotSign(takeOpenSslError());
    // Leaves the content out of the encoding, so a verifier has to be given the data separately.
    PKCS7_set_detached(p7.get(), 1);

    // Starting from null makes i2d_PKCS7 allocate the buffer, which is copied into the result and
    // then freed.
    unsigned char *der = nullptr;
    const int size = i2d_PKCS7(p7.get(), &der);
    if (size <= 0)
        cannotSign(takeOpenSslError());
    const QByteArray out(reinterpret_cast<const char *>(der), size);
    OPENSSL_free(der);
    return out;
}

SignerIdentity identityOfCertificate(const QByteArray &der)
{
    const unsigned char *p = reinterpret_cast<const unsigned char *>(der.constData());
    X509 *certificate = d2i_X509(nullptr, &p, long(der.size()));
    if (!certificate)
        return SignerIdentity();
    // The identity holds its own strings, so the certificate can be freed before it is returned.
    const SignerIdentity id = identityOf(certificate);
    X509_free(certificate);
    return id;
}

} // namespace karvo::sign
