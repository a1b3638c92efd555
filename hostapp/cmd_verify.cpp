// karvo-host verify-signature: checks the signatures of a signed book (a PDF
// written by render --sign): who signed it and when, whether the signed bytes
// are intact and cover the whole file, and, with --trust, whether the
// certificate chains to one of the given roots.

#include "commands.h"
#include "hosttexts.h"

#include "platform/app/exception.h"
#include "platform/sign/pdfsignature.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

namespace karvo::hostapp {

namespace {

const char *const kUsage = "verify-signature FILE [--trust CAFILE]";

// Exit code 2 means the check could not be made. It is kept apart from 1, which says that the file
// was read but has no signature or one that fails.
int fail(const QString &message)
{
    std::fprintf(stderr, "karvo-host: %s\n", message.toLocal8Bit().constData());
    return 2;
}

// Prefers the name from the identity and falls back to the certificate's signer text. With kind K
// and document 123 the result is "Name (K 123)"; without a kind it is "Name (123)", and without a
// document just the name.
QString holderOf(const sign::SignatureCheck &check)
{
    const sign::SignerIdentity &id = check.identity;
    QString text = id.name.isEmpty() ? check.signer : id.name;
    if (!id.document.isEmpty())
        text += QStringLiteral(" (") + (id.documentKind.isEmpty() ? QString() : id.documentKind + u' ') + id.document + u')';
    return text;
}

} // namespace

// Returns 0 when all signatures pass, 1 when one fails or there is none, and 2 when the arguments
// or the file cannot be used. No window is opened, so a QCoreApplication is enough.
int cmdVerifySignature(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const HostLanguage hostLanguageNow(hostLanguage(argc, argv));

    QCommandLineParser p;
    p.setApplicationDescription(QString::fromLatin1(kUsage));
    const QCommandLineOption help = p.addHelpOption();
    const QCommandLineOption trust(QStringLiteral("trust"),
                                   hostText("Certificados raiz confiáveis (PEM): confere se o certificado do signatário "
                                            "chega a um deles."),
                                   QStringLiteral("CAFILE"));
    p.addOption(trust);
    p.addPositionalArgument(QStringLiteral("FILE"), hostText("O PDF assinado."));
    const QStringList args = commandArguments(argc, argv);
    if (!p.parse(args))
        return fail(p.errorText());
    if (p.isSet(help)) {
        QTextStream(stdout) << commandHelp(p, QStringLiteral("verify-signature"));
        return 0;
    }
    if (p.positionalArguments().size() != 1)
        return fail(hostText("uso: %1").arg(QString::fromLatin1(kUsage)));

    const QString path = p.positionalArguments().first();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(hostText("não é possível ler %1").arg(path));
    QList<sign::SignatureCheck> checks;
    try {
        // The whole PDF is read into memory for the check. Without --trust the second argument is
        // an empty string.
        checks = sign::checkPdfSignatures(file.readAll(), p.value(trust));
    } catch (const karvo::Exception &e) {
        return fail(e.message());
    }

    QTextStream out(stdout);
    // A PDF without signatures must not pass as verified, so it ends with 1 although nothing went
    // wrong in reading it.
    if (checks.isEmpty()) {
        out << hostText("%1: nenhuma assinatura").arg(path) << '\n';
        return 1;
    }
    // Holds the verdict over all signatures. The loop does not stop at a bad one, so the output
    // still lists the rest.
    bool good = true;
    for (const sign::SignatureCheck &check : checks) {
        out << (check.field.isEmpty() ? QStringLiteral("?") : check.field) << '\n';
        out << "  " << hostText("signatário: %1").arg(holderOf(check)) << '\n';
        if (!check.signer.isEmpty())
            out << "  " << hostText("certificado: %1").arg(check.signer) << '\n';
        // The quotes make UTC literal text in the format; toString converts nothing, so the time
        // is printed as the check delivered it.
        out << "  " << hostText("hora da assinatura: %1")
                           .arg(check.time.isValid() ? check.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss 'UTC'"))
                                                     : QStringLiteral("?"))
            << '\n';
        out << "  " << hostText("formato: %1").arg(check.subFilter) << '\n';
        out << "  "
            << (check.intact ? hostText("bytes: intactos") : hostText("bytes: ALTERADOS (%1)").arg(check.problem)) << '\n';
        out << "  "
            << (check.coversWholeFile ? hostText("abrangência: o arquivo inteiro, menos a assinatura")
                                      : hostText("abrangência: NÃO o arquivo inteiro"))
            << '\n';
        // Trust has three outcomes: not checked, trusted, or not trusted with a reason.
        if (!check.trustChecked)
            out << "  " << hostText("certificado: confiança não conferida (sem --trust)") << '\n';
        else if (check.trusted)
            out << "  " << hostText("certificado: confiável") << '\n';
        else
            out << "  " << hostText("certificado: NÃO confiável (%1)").arg(check.trustProblem) << '\n';
        // An unchecked trust does not count against a signature. An intact one that covers the
        // file gives 0 without --trust, but 1 when --trust is given and its certificate reaches
        // none of the roots.
        good = good && check.intact && check.coversWholeFile && (!check.trustChecked || check.trusted);
    }
    return good ? 0 : 1;
}

} // namespace karvo::hostapp
