/*
 * Opens a PKCS#11 token chosen by a URI and returns a private key on it with the certificate, the
 * issuers found beside it and the session they need. The steps build on each other: the module is
 * loaded, its slots are listed, the first matching token is logged in to, and then its
 * certificates are searched for one with a private key. A failure at any of these steps throws a
 * message in the session's language, and the Session destructor undoes whatever had been reached.
 */
#include "platform/sign/pkcs11token_p.h"

#include "platform/app/exception.h"
#include "platform/app/language.h"
#include "platform/sign/opensslerror_p.h"

#include <libp11.h>
#include <p11-kit/uri.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cstring>

namespace karvo::sign {

namespace {

// The module, its slots and the login; the key objects point into them.
struct Session {
    PKCS11_CTX *context = nullptr;
    PKCS11_SLOT *slotList = nullptr;
    unsigned int slotCount = 0;
    bool loaded = false;

    // Undoes the setup in reverse: slots, module, context. Each step is tested because the object
    // may be destroyed after a failure halfway, for instance with a context whose module never
    // loaded.
    ~Session()
    {
        if (slotList)
            PKCS11_release_all_slots(context, slotList, slotCount);
        if (loaded)
            PKCS11_CTX_unload(context);
        if (context)
            PKCS11_CTX_free(context);
    }
};

struct UriDeleter {
    void operator()(P11KitUri *uri) const { p11_kit_uri_free(uri); }
};

[[noreturn]] void fail(const QString &text) { throw Exception(text); }

// A token's text field as PKCS#11 keeps it: padded with blanks, no end mark.
template <size_t N>
void blankPadded(unsigned char (&field)[N], const char *text)
{
    // Text longer than the field is cut at N, and a null text leaves blanks only. In a 32-byte
    // label "ABC" is followed by 29 blanks.
    std::memset(field, ' ', N);
    if (text)
        std::memcpy(field, text, std::min(N, std::strlen(text)));
}

// libp11 hands out the fields as ordinary strings, while p11-kit compares the padded form, so the
// structure is rebuilt for the comparison. Only fields the URI names restrict the choice.
bool tokenMatches(P11KitUri *uri, const PKCS11_TOKEN *token)
{
    CK_TOKEN_INFO info;
    std::memset(&info, 0, sizeof info);
    blankPadded(info.label, token->label);
    blankPadded(info.manufacturerID, token->manufacturer);
    blankPadded(info.model, token->model);
    blankPadded(info.serialNumber, token->serialnr);
    return p11_kit_uri_match_token_info(uri, &info) == 1;
}

bool attributeMatches(P11KitUri *uri, CK_ATTRIBUTE_TYPE type, const void *value, size_t size)
{
    const CK_ATTRIBUTE *wanted = p11_kit_uri_get_attribute(uri, type);
    // An attribute the URI does not name matches everything, so a URI without label and id accepts
    // any certificate.
    if (!wanted)
        return true;
    // The length is compared first, as neither value needs an end mark and a mere prefix must not
    // match.
    return value && wanted->ulValueLen == size && std::memcmp(wanted->pValue, value, size) == 0;
}

bool certificateMatches(P11KitUri *uri, const PKCS11_CERT *cert)
{
    return attributeMatches(uri, CKA_LABEL, cert->label, cert->label ? std::strlen(cert->label) : 0)
           && attributeMatches(uri, CKA_ID, cert->id, cert->id_len);
}

// Includes the locked PIN, which openTokenKey has to tell apart for its own message.
bool isPinRefusal(unsigned long reason)
{
    return reason == CKR_PIN_INCORRECT || reason == CKR_PIN_INVALID || reason == CKR_PIN_LEN_RANGE
           || reason == CKR_PIN_LOCKED;
}

// The PKCS#11 return value libp11 queued as its error's reason: a refusal of
// the PIN wherever it stands in the queue, else the last one. The queue is
// emptied.
unsigned long loginFailure()
{
    unsigned long found = 0;
    while (const unsigned long code = ERR_get_error()) {
        const unsigned long reason = ERR_GET_REASON(code);
        // Once a refusal is found it is kept: CKR_PIN_INCORRECT followed by a general error
        // returns the former, while two other reasons return the later one. An empty queue gives
        // 0.
        if (!isPinRefusal(found))
            found = reason;
    }
    return found;
}

// The issuers of `certificate` among the token's certificates, nearest first.
STACK_OF(X509) *chainOnToken(X509 *certificate, PKCS11_CERT *certs, unsigned int count)
{
    STACK_OF(X509) *chain = sk_X509_new_null();
    X509 *current = certificate;
    // Stops at a self-issued certificate, at a missing issuer or after ten steps. For a leaf
    // issued by A, itself issued by the root R, the result is A, R; the leaf is not part of it.
    for (int depth = 0; chain && depth < 10 && X509_check_issued(current, current) != X509_V_OK; ++depth) {
        X509 *issuer = nullptr;
        for (unsigned int i = 0; i < count && !issuer; ++i)
            if (certs[i].x509 && X509_cmp(certs[i].x509, current) != 0
                && X509_check_issued(certs[i].x509, current) == X509_V_OK)
                issuer = certs[i].x509;
        // The list on the token keeps its own certificates, so the chain takes a reference of its
        // own to each one it holds.
        if (!issuer || !X509_up_ref(issuer))
            break;
        sk_X509_push(chain, issuer);
        current = issuer;
    }
    return chain;
}

} // namespace

TokenKey openTokenKey(const QString &uriText, const QString &module, const QByteArray &pin)
{
    std::unique_ptr<P11KitUri, UriDeleter> uri(p11_kit_uri_new());
    const QByteArray uriBytes = uriText.toUtf8();
    const int parsed = p11_kit_uri_parse(uriBytes.constData(), P11_KIT_URI_FOR_ANY, uri.get());
    if (parsed != P11_KIT_URI_OK)
        fail(sessionText("\"%1\" não é um URI PKCS#11 válido (%2).", "\"%1\" no es un URI PKCS#11 válido (%2).",
                         "\"%1\" is not a valid PKCS#11 URI (%2).")
                 .arg(uriText, QString::fromUtf8(p11_kit_uri_message(parsed))));
    // Refused even when `pin` is given as well, so there is no question of which of the two
    // applies.
    if (p11_kit_uri_get_pin_value(uri.get()))
        fail(sessionText("O URI do token não pode conter o PIN: informe-o em KARVO_SIGN_PIN ou num arquivo "
                         "(--sign-pin-file).",
                         "El URI del token no puede contener el PIN: infórmelo en KARVO_SIGN_PIN o en un archivo "
                         "(--sign-pin-file).",
                         "The token's URI must not hold the PIN: give it in KARVO_SIGN_PIN or in a file "
                         "(--sign-pin-file)."));

    // The caller's module goes first, then the one named in the URI, then the built-in default.
    QByteArray modulePath = module.toLocal8Bit();
    if (modulePath.isEmpty())
        modulePath = p11_kit_uri_get_module_path(uri.get()) ? QByteArray(p11_kit_uri_get_module_path(uri.get()))
                                                           : QByteArray(KARVO_P11KIT_PROXY);

    // Shared ownership lets the session pass into the result; if a later step throws, this pointer
    // is the last one and cleans up.
    auto session = std::make_shared<Session>();
    ERR_clear_error();
    session->context = PKCS11_CTX_new();
    if (!session->context || PKCS11_CTX_load(session->context, modulePath.constData()) != 0)
        fail(sessionText("Não foi possível carregar o módulo PKCS#11 \"%1\" (%2).",
                         "No se pudo cargar el módulo PKCS#11 \"%1\" (%2).", "Cannot load the PKCS#11 module \"%1\" (%2).")
                 .arg(QString::fromLocal8Bit(modulePath), takeOpenSslError()));
    // Set only after loading succeeded, because the destructor unloads on this flag.
    session->loaded = true;
    if (PKCS11_enumerate_slots(session->context, &session->slotList, &session->slotCount) != 0)
        fail(sessionText("O módulo PKCS#11 \"%1\" não lista os seus leitores (%2).",
                         "El módulo PKCS#11 \"%1\" no lista sus lectores (%2).",
                         "The PKCS#11 module \"%1\" lists no slots (%2).")
                 .arg(QString::fromLocal8Bit(modulePath), takeOpenSslError()));

    PKCS11_SLOT *slot = nullptr;
    for (unsigned int i = 0; i < session->slotCount && !slot; ++i) {
        PKCS11_SLOT *candidate = &session->slotList[i];
        // Empty slots have no token, so that test must come before the token's fields are read.
        // With several matching tokens the first in slot order is used.
        if (candidate->token && candidate->token->initialized && tokenMatches(uri.get(), candidate->token))
            slot = candidate;
    }
    if (!slot)
        fail(sessionText("Nenhum token corresponde a \"%1\".", "Ningún token corresponde a \"%1\".",
                         "No token matches \"%1\".")
                 .arg(uriText));

    // loginFailure reads the whole queue, so an older entry could otherwise pass for a refused
    // PIN.
    ERR_clear_error();
    // The 0 asks for the normal user, not the security officer. There is a single attempt, since
    // tokens count wrong PINs and lock.
    if (PKCS11_login(slot, 0, pin.constData()) != 0) {
        const unsigned long reason = loginFailure();
        if (isPinRefusal(reason) && reason != CKR_PIN_LOCKED)
            fail(sessionText("O PIN do token \"%1\" foi recusado.", "El PIN del token \"%1\" fue rechazado.",
                             "The PIN of the token \"%1\" was refused.")
                     .arg(QString::fromUtf8(slot->token->label)));
        if (reason == CKR_PIN_LOCKED)
            fail(sessionText("O PIN do token \"%1\" está bloqueado.", "El PIN del token \"%1\" está bloqueado.",
                             "The PIN of the token \"%1\" is locked.")
                     .arg(QString::fromUtf8(slot->token->label)));
        fail(sessionText("Não foi possível entrar no token \"%1\" (código PKCS#11 0x%2).",
                         "No se pudo iniciar sesión en el token \"%1\" (código PKCS#11 0x%2).",
                         "Cannot log in to the token \"%1\" (PKCS#11 code 0x%2).")
                 .arg(QString::fromUtf8(slot->token->label), QString::number(reason, 16)));
    }

    // Listed after the login because tokens commonly hide private keys until then. The array
    // belongs to libp11 and is not freed here.
    PKCS11_CERT *certs = nullptr;
    unsigned int certCount = 0;
    if (PKCS11_enumerate_certs(slot->token, &certs, &certCount) != 0)
        fail(sessionText("O token \"%1\" não lista os seus certificados (%2).",
                         "El token \"%1\" no lista sus certificados (%2).", "The token \"%1\" lists no certificates (%2).")
                 .arg(QString::fromUtf8(slot->token->label), takeOpenSslError()));
    PKCS11_CERT *cert = nullptr;
    PKCS11_KEY *key = nullptr;
    for (unsigned int i = 0; i < certCount && !key; ++i) {
        if (!certs[i].x509 || !certificateMatches(uri.get(), &certs[i]))
            continue;
        PKCS11_KEY *candidate = PKCS11_find_key(&certs[i]);
        // A matching certificate without a private key, such as an issuer's with the same label,
        // is passed over and the search goes on.
        if (candidate && candidate->isPrivate) {
            cert = &certs[i];
            key = candidate;
        }
    }
    if (!key)
        fail(sessionText("O token \"%1\" não tem um certificado com a sua chave privada que corresponda a \"%2\".",
                         "El token \"%1\" no tiene un certificado con su clave privada que corresponda a \"%2\".",
                         "The token \"%1\" holds no certificate with its private key that matches \"%2\".")
                 .arg(QString::fromUtf8(slot->token->label), uriText));

    TokenKey out;
    out.key = PKCS11_get_private_key(key);
    if (!out.key)
        fail(sessionText("A chave privada do token \"%1\" não pode ser usada (%2).",
                         "La clave privada del token \"%1\" no se puede usar (%2).",
                         "The private key on the token \"%1\" cannot be used (%2).")
                 .arg(QString::fromUtf8(slot->token->label), takeOpenSslError()));
    // A copy of its own, so the result does not depend on libp11's certificate list.
    out.certificate = X509_dup(cert->x509);
    out.chain = chainOnToken(cert->x509, certs, certCount);
    // The key works through the module and the login, so the session travels with it and must stay
    // alive as long as the key is used.
    out.session = std::move(session);
    return out;
}

} // namespace karvo::sign
