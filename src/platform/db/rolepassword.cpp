/*
 * Makes and checks the stored text of role passwords. rolePasswordDigest() writes the scheme,
 * iteration count, salt and key into one string, and matchRolePassword() splits it and derives
 * again with the stored count and salt, so values made with other counts still verify. Both go
 * through derive(), and comparisons go through sameBytes().
 */
#include "platform/db/rolepassword.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QStringList>

namespace karvo::sql {

namespace {

const QLatin1String kScheme("pbkdf2-sha256");
constexpr int kIterations = 100000;
// Must stay a multiple of 4, since the salt is filled as 32-bit words: 16 bytes are 4 words.
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
// Bounds on what a stored value may ask for, so that a damaged or hostile
// row cannot make a SET ROLE run for minutes.
constexpr int kMaxIterations = 10000000;

QByteArray derive(const QString &password, const QByteArray &salt, int iterations, int bytes)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations,
                                              quint64(bytes));
}

// Compares without stopping at the first difference.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    // Two empty arrays count as different, so an empty key can never match.
    if (a.size() != b.size() || a.isEmpty())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

QString rolePasswordDigest(const QString &password)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), kSaltBytes / 4);
    // The separator '$' is not in the base64 alphabet, so splitting always gives back four parts.
    // The salt takes 24 characters and the key 44.
    return QStringList{kScheme, QString::number(kIterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(derive(password, salt, kIterations, kKeyBytes).toBase64())}
        .join(u'$');
}

RolePasswordMatch matchRolePassword(const QString &stored, const QString &password)
{
    // An empty password is refused before the stored value is looked at, even if that value was
    // made from one.
    if (password.isEmpty())
        return RolePasswordMatch::No;
    const QString value = stored.trimmed();
    const QStringList parts = value.split(u'$');
    if (parts.size() == 4 && parts[0] == kScheme) {
        bool ok = false;
        const int iterations = parts[1].toInt(&ok);
        const auto salt = QByteArray::fromBase64Encoding(parts[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        const auto key = QByteArray::fromBase64Encoding(parts[3].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        // These checks come before derive(), whose cost grows with the iteration count and the key
        // length. Malformed base64 fails here too, instead of being decoded in part.
        if (!ok || iterations < 1 || iterations > kMaxIterations || !salt || !key || key.decoded.isEmpty()
            || key.decoded.size() > 64)
            return RolePasswordMatch::No;
        // As many bytes are derived as the stored key has, so keys of a length other than
        // kKeyBytes can still match.
        if (!sameBytes(derive(password, salt.decoded, iterations, int(key.decoded.size())), key.decoded))
            return RolePasswordMatch::No;
        // Raising kIterations turns the values stored with fewer into YesOld: 50000 against 100000
        // is right but due for renewal.
        return iterations < kIterations ? RolePasswordMatch::YesOld : RolePasswordMatch::Yes;
    }
    // The older form: the bare SHA-256 in hex.
    if (value.size() == 64) {
        // toHex() gives lower-case digits, hence the lower-casing of the stored value.
        const QByteArray given = QCryptographicHash::hash(password.toUtf8(), QCryptographicHash::Sha256).toHex();
        if (sameBytes(given, value.toLower().toLatin1()))
            return RolePasswordMatch::YesOld;
    }
    return RolePasswordMatch::No;
}

} // namespace karvo::sql
