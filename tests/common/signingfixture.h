#pragma once
// Throw-away signing credentials, made at test time in a temporary folder
// (no private key is ever committed): a test CA (RSA 2048), two signer
// certificates issued by it (RSA 2048 and EC P-256) whose common name is an
// ICP-Brasil style "NAME:CPF", each as a PKCS#12 file holding the CA too, a
// SoftHSM2 token holding both keys with their certificates and the CA's, and
// an NSS database that trusts the CA (for poppler's pdfsig). Another CA that
// issued nothing stands for a root the signers do not chain to.
//
// The tools come from scripts/install-deps (openssl, softhsm2, opensc's
// pkcs11-tool, libnss3-tools' certutil, poppler-utils' pdfsig); a missing one
// fails the test that needs it.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace signingfixture {

struct ToolRun {
    int exitCode = -1;
    QString out;   // stdout and stderr
};

inline ToolRun runTool(const QString &program, const QStringList &args)
{
    ToolRun r;
    if (QStandardPaths::findExecutable(program).isEmpty()) {
        r.out = program + QStringLiteral(" is missing: run scripts/install-deps");
        return r;
    }
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        r.out = program + QStringLiteral(" did not finish");
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAll());
    return r;
}

// What pdfsig prints for a signature over the whole file that it finds valid
// and whose certificate it trusts, less what `pdfsigOut` holds; `also`: more
// lines it must print.
inline QStringList missingFromValidSignature(const QString &pdfsigOut, const QStringList &also = {})
{
    QStringList missing;
    for (const QString &line : QStringList{QStringLiteral("Signature Validation: Signature is Valid."),
                                           QStringLiteral("Certificate Validation: Certificate is Trusted."),
                                           QStringLiteral("Total document signed"),
                                           QStringLiteral("Signature Type: ETSI.CAdES.detached"),
                                           QStringLiteral("Signing Hash Algorithm: SHA-256")}
                                   + also)
        if (!pdfsigOut.contains(line))
            missing << line;
    return missing;
}

// Whether qpdf --check finds the file clean.
inline bool qpdfClean(const QString &pdf, QString &out)
{
    const ToolRun check = runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    out = check.out;
    return check.exitCode == 0 && check.out.contains(QStringLiteral("No syntax or stream encoding errors found"));
}

class Credentials {
public:
    static constexpr const char *kSoftHsmModule = "/usr/lib/softhsm/libsofthsm2.so";
    static constexpr const char *kTokenLabel = "karvo-test";
    static constexpr const char *kPin = "2468-pin";
    static constexpr const char *kP12Password = "senha-P12-4711";
    static constexpr const char *kSignerName = "FULANO DE TAL";
    static constexpr const char *kSignerCpf = "12345678909";

    // Makes everything; false (with `error` set) when a step fails. Sets
    // SOFTHSM2_CONF in this process's environment, so that the token is
    // found here and in the processes it starts.
    bool make(QString &error)
    {
        if (!m_dir.isValid()) {
            error = QStringLiteral("no temporary folder");
            return false;
        }
        QFile ext(path("signer.ext"));
        if (!ext.open(QIODevice::WriteOnly))
            return failed(error, QStringLiteral("cannot write signer.ext"));
        ext.write("basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature,nonRepudiation\n"
                  "subjectKeyIdentifier=hash\nauthorityKeyIdentifier=keyid\n");
        ext.close();
        const QString subject = QStringLiteral("/C=BR/ST=PR/L=Curitiba/O=Karvo Test/CN=%1:%2")
                                    .arg(QLatin1String(kSignerName), QLatin1String(kSignerCpf));
        if (!makeCa(QStringLiteral("ca"), QStringLiteral("Karvo Test CA"), error)
            || !makeCa(QStringLiteral("other-ca"), QStringLiteral("Karvo Other CA"), error)
            || !makeSigner(QStringLiteral("rsa"), {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"}, subject, 2, error)
            || !makeSigner(QStringLiteral("ec"), {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"}, subject, 3, error)
            || !makeToken(error) || !makeNssDb(error))
            return false;
        return true;
    }

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QString caFile() const { return path(QStringLiteral("ca.pem")); }
    QString otherCaFile() const { return path(QStringLiteral("other-ca.pem")); }
    QString p12(const QString &kind) const { return path(kind + QStringLiteral(".p12")); }
    QString certificate(const QString &kind) const { return path(kind + QStringLiteral(".pem")); }
    // The token's URI of a kind's key and certificate (both labelled after it).
    static QString tokenUri(const QString &kind)
    {
        return QStringLiteral("pkcs11:token=%1;object=%2").arg(QLatin1String(kTokenLabel), kind);
    }
    QString nssDir() const { return QStringLiteral("sql:") + path(QStringLiteral("nss")); }

    // A file holding `secret` followed by a line end.
    QString secretFile(const QString &name, const QByteArray &secret) const
    {
        QFile f(path(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(secret + '\n');
        return f.fileName();
    }

    // pdfsig's report of a file, checked against the NSS database.
    ToolRun pdfsig(const QString &pdf) const
    {
        return runTool(QStringLiteral("pdfsig"), {QStringLiteral("-nssdir"), nssDir(), pdf});
    }

private:
    QTemporaryDir m_dir;

    static bool failed(QString &error, const QString &text)
    {
        error = text;
        return false;
    }

    bool step(const QString &program, const QStringList &args, QString &error)
    {
        const ToolRun r = runTool(program, args);
        if (r.exitCode == 0)
            return true;
        return failed(error, program + u' ' + args.join(u' ') + QStringLiteral(":\n") + r.out);
    }

    bool makeCa(const QString &name, const QString &commonName, QString &error)
    {
        return step(QStringLiteral("openssl"),
                    {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", path(name + ".key"), "-out",
                     path(name + ".pem"), "-days", "3650", "-subj", "/C=BR/O=Karvo Test/CN=" + commonName, "-addext",
                     "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
                    error);
    }

    bool makeSigner(const QString &kind, const QStringList &keyOptions, const QString &subject, int serial, QString &error)
    {
        const QString key = path(kind + ".key");
        return step(QStringLiteral("openssl"), QStringList{"genpkey"} + keyOptions + QStringList{"-out", key}, error)
               && step(QStringLiteral("openssl"), {"req", "-new", "-key", key, "-subj", subject, "-out", path(kind + ".csr")}, error)
               && step(QStringLiteral("openssl"),
                       {"x509", "-req", "-in", path(kind + ".csr"), "-CA", caFile(), "-CAkey", path("ca.key"), "-set_serial",
                        QString::number(serial), "-days", "3650", "-extfile", path("signer.ext"), "-out", certificate(kind)},
                       error)
               && step(QStringLiteral("openssl"),
                       {"x509", "-in", certificate(kind), "-outform", "DER", "-out", path(kind + ".der")}, error)
               && step(QStringLiteral("openssl"),
                       {"pkcs12", "-export", "-inkey", key, "-in", certificate(kind), "-certfile", caFile(), "-name", kind,
                        "-passout", QStringLiteral("pass:") + QLatin1String(kP12Password), "-out", p12(kind)},
                       error);
    }

    bool makeToken(QString &error)
    {
        QDir().mkpath(path("tokens"));
        QFile conf(path("softhsm2.conf"));
        if (!conf.open(QIODevice::WriteOnly))
            return failed(error, QStringLiteral("cannot write softhsm2.conf"));
        conf.write("directories.tokendir = " + path("tokens").toUtf8() + "\nobjectstore.backend = file\nlog.level = ERROR\n");
        conf.close();
        qputenv("SOFTHSM2_CONF", conf.fileName().toUtf8());
        const QString pin = QLatin1String(kPin);
        const QString label = QLatin1String(kTokenLabel);
        if (!step(QStringLiteral("softhsm2-util"),
                  {"--init-token", "--free", "--label", label, "--pin", pin, "--so-pin", "97531-so"}, error)
            || !step(QStringLiteral("openssl"), {"x509", "-in", caFile(), "-outform", "DER", "-out", path("ca.der")}, error))
            return false;
        const QStringList login{"--module", QLatin1String(kSoftHsmModule), "--token-label", label, "--login", "--pin", pin};
        int id = 1;
        for (const QString &kind : {QStringLiteral("rsa"), QStringLiteral("ec")}) {
            const QString hexId = QStringLiteral("%1").arg(id++, 2, 10, QLatin1Char('0'));
            if (!step(QStringLiteral("softhsm2-util"),
                      {"--import", path(kind + ".key"), "--token", label, "--label", kind, "--id", hexId, "--pin", pin}, error)
                || !step(QStringLiteral("pkcs11-tool"),
                         login + QStringList{"--write-object", path(kind + ".der"), "--type", "cert", "--id", hexId, "--label", kind},
                         error))
                return false;
        }
        return step(QStringLiteral("pkcs11-tool"),
                    login + QStringList{"--write-object", path("ca.der"), "--type", "cert", "--id", "10", "--label", "ca"}, error);
    }

    bool makeNssDb(QString &error)
    {
        QDir().mkpath(path("nss"));
        return step(QStringLiteral("certutil"), {"-N", "-d", nssDir(), "--empty-password"}, error)
               && step(QStringLiteral("certutil"), {"-A", "-d", nssDir(), "-n", "Karvo Test CA", "-t", "CT,C,C", "-a", "-i", caFile()},
                       error);
    }
};

} // namespace signingfixture
