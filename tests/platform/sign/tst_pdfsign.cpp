// Signed PDFs: each kind of credential (PKCS#12 file, SoftHSM2 token through
// its module or through p11-kit; RSA and EC keys) signs a PDF/A-1b document
// that poppler's pdfsig then reports valid and trusted and qpdf finds clean;
// one changed byte is reported broken by pdfsig and by our own check; a
// refused or missing password or PIN fails with a message that does not hold
// it; an RSA signature under SOURCE_DATE_EPOCH is the same bytes every time.

#include "common/signingfixture.h"
#include "platform/app/exception.h"
#include "platform/report/pdfdocument.h"
#include "platform/sign/pdfsignature.h"
#include "platform/sign/signer.h"

#include <QTimeZone>
#include <QtTest>

using namespace karvo;
using signingfixture::Credentials;
using signingfixture::runTool;

namespace {

// Two pages alike but for their number, with the PDF/A flag set because signAndCheck() later looks
// for the PDF/A part in the signed file's metadata. Callers keep the returned bytes, so they can
// compare them with the signed result.
QByteArray samplePdf()
{
    report::Page page;
    page.number = 1;
    // A4 in millimetres. 210 mm is 210 / 25.4 * 72 = 595.28 points, which is why signAndCheck()
    // can search the output for a MediaBox that starts with 595. Another page size here would make
    // that search fail.
    page.size = QSizeF(210, 297);
    report::PageItem text;
    text.rect = QRectF(20, 20, 150, 8);
    text.text = QStringLiteral("TERMO DE ENCERRAMENTO");
    page.items << text;
    // Copied after the text item was added, so both pages carry the same line.
    report::Page second = page;
    second.number = 2;
    report::PdfMetadata m;
    m.title = QStringLiteral("Registro de Apuração do ICMS");
    m.author = QStringLiteral("Empresa de Teste Ltda");
    m.pdfa = true;
    return report::pdfDocument({page, second}, m);
}

// Replaces whatever stood at the path, and returns false when the file cannot be opened or fewer
// bytes were taken than given. The file is closed as f goes out of scope, so a tool started after
// the call sees the content.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// Qt Test calls the private slots: initTestCase() once, then each test once per row of its _data()
// function, with cleanup() after every row. The credentials and the output directory are shared by
// all rows, while each row opens its own signers.
class TestPdfSign : public QObject {
    Q_OBJECT

    Credentials m_credentials;
    // Removed with its content when the test object goes. signAndCheck() names its files after the
    // row's kind, so its rows do not overwrite each other.
    QTemporaryDir m_out;

    // Turns a row's kind into what Signer::open() needs. The part before the dash picks the
    // credential, the rest the key: "token-ec" gives the token URI of key "ec" with the module
    // named. "p11kit-rsa" takes the same branch but leaves the module empty. The secret always
    // comes from a file here, so no environment variable is needed.
    sign::SignerSource sourceOf(const QString &kind) const
    {
        // "p12-rsa", "token-ec", "p11kit-rsa" ...
        const QString key = kind.section(u'-', 1);
        sign::SignerSource source;
        if (kind.startsWith(QLatin1String("p12"))) {
            source.source = m_credentials.p12(key);
            source.pinFile = m_credentials.secretFile(QStringLiteral("p12.pass"), Credentials::kP12Password);
        } else {
            source.source = Credentials::tokenUri(key);
            if (kind.startsWith(QLatin1String("token")))
                source.module = QLatin1String(Credentials::kSoftHsmModule);
            source.pinFile = m_credentials.secretFile(QStringLiteral("token.pin"), Credentials::kPin);
        }
        return source;
    }

private Q_SLOTS:
    // A failure here makes Qt Test skip the test functions, so they can rely on the credentials
    // and the directory being there.
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_credentials.make(error), qPrintable(error));
        QVERIFY(m_out.isValid());
    }

    // The environment belongs to the whole process, so a value set by one row would reach the
    // next. The row of refusedSecret() without a password depends on KARVO_SIGN_PIN being unset.
    // Qt Test also calls this after a failed row.
    void cleanup()
    {
        qunsetenv("SOURCE_DATE_EPOCH");
        qunsetenv("KARVO_SIGN_PIN");
    }

    void signAndCheck_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("PKCS#12, RSA") << "p12-rsa";
        QTest::newRow("PKCS#12, EC P-256") << "p12-ec";
        QTest::newRow("token, RSA") << "token-rsa";
        QTest::newRow("token, EC P-256") << "token-ec";
        // No module named: the system's p11-kit configuration finds SoftHSM2.
        QTest::newRow("token through p11-kit, RSA") << "p11kit-rsa";
    }

    // Signs a file in place, then judges it from outside (pdfsig, qpdf, pdfinfo) and with
    // checkPdfSignatures(), and at last repeats the signature checks on a damaged copy. A failed
    // check returns at once, so later steps can build on earlier ones.
    void signAndCheck()
    {
        QFETCH(QString, kind);
        // 12:00:00 UTC on 1 January 2025. It has to be set before signing, because the signing
        // time read back below is compared with this very second.
        qputenv("SOURCE_DATE_EPOCH", "1735732800");
        const std::unique_ptr<sign::Signer> signer = sign::Signer::open(sourceOf(kind));
        const sign::SignerIdentity id = signer->identity();
        QCOMPARE(id.name, QLatin1String(Credentials::kSignerName));
        QCOMPARE(id.documentKind, QStringLiteral("CPF"));
        QCOMPARE(id.document, QStringLiteral("123.456.789-09"));
        QCOMPARE(id.location, QStringLiteral("Curitiba - PR"));

        // Kept in memory because signPdfFile() changes the file on disk, and the prefix check
        // below needs the bytes from before.
        const QByteArray original = samplePdf();
        const QString pdf = m_out.filePath(kind + QStringLiteral(".pdf"));
        QVERIFY(writeFile(pdf, original));
        sign::signPdfFile(pdf, *signer);
        QFile file(pdf);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray signedPdf = file.readAll();
        file.close();
        // An incremental update: the document as written, then the signature.
        QVERIFY(signedPdf.startsWith(original));

        const signingfixture::ToolRun poppler = m_credentials.pdfsig(pdf);
        QVERIFY2(signingfixture::missingFromValidSignature(poppler.out).isEmpty(), qPrintable(poppler.out));
        QString qpdfOut;
        QVERIFY2(signingfixture::qpdfClean(pdf, qpdfOut), qPrintable(qpdfOut));
        // Still PDF/A-1b: the XMP packet is the one the writer made.
        const signingfixture::ToolRun meta = runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), pdf});
        QVERIFY2(meta.out.contains(QStringLiteral("<pdfaid:part>1</pdfaid:part>")), qPrintable(meta.out));

        // The first check uses the root that the signer chains to. The problem texts are passed
        // along only to explain a failure.
        const QList<sign::SignatureCheck> checks = sign::checkPdfSignatures(signedPdf, m_credentials.caFile());
        QCOMPARE(checks.size(), 1);
        const sign::SignatureCheck &check = checks.first();
        QVERIFY2(check.intact, qPrintable(check.problem));
        QVERIFY(check.coversWholeFile);
        QVERIFY2(check.trusted, qPrintable(check.trustProblem));
        QCOMPARE(check.field, QStringLiteral("Signature1"));
        QCOMPARE(check.identity.name, QLatin1String(Credentials::kSignerName));
        QCOMPARE(check.time, QDateTime::fromSecsSinceEpoch(1735732800, QTimeZone::utc()));
        QCOMPARE(check.subFilter, QStringLiteral("ETSI.CAdES.detached"));
        // A root the signer does not chain to.
        const QList<sign::SignatureCheck> foreign = sign::checkPdfSignatures(signedPdf, m_credentials.otherCaFile());
        // Integrity and trust are separate answers: with a foreign root the bytes are still
        // intact. trustChecked must be true as well, or "not trusted" could merely mean that no
        // chain was looked at.
        QVERIFY(foreign.first().intact && foreign.first().trustChecked && !foreign.first().trusted);

        // One byte of the signed part changed (a digit of the page's size).
        QByteArray tampered = signedPdf;
        const qsizetype at = tampered.indexOf("/MediaBox [0 0 595");
        // indexOf() gives -1 when the text is absent, and the write below would then hit an
        // unrelated byte.
        QVERIFY(at > 0);
        // Offset 16 from the slash is the 9 of 595, so the width becomes 545. The length stays the
        // same, so no offset in the file moves and the changed digit is the only damage.
        tampered[at + 16] = '4';
        const QString tamperedPath = m_out.filePath(kind + QStringLiteral("-tampered.pdf"));
        QVERIFY(writeFile(tamperedPath, tampered));
        const signingfixture::ToolRun broken = m_credentials.pdfsig(tamperedPath);
        QVERIFY2(!broken.out.contains(QStringLiteral("Signature is Valid")), qPrintable(broken.out));
        // Either wording counts as a report of the damage; the check above already rules out that
        // pdfsig calls the signature valid.
        QVERIFY2(broken.out.contains(QStringLiteral("Signature Validation: Digest Mismatch."))
                     || broken.out.contains(QStringLiteral("Signature Validation: Signature is Invalid.")),
                 qPrintable(broken.out));
        const QList<sign::SignatureCheck> tamperedChecks = sign::checkPdfSignatures(tampered, m_credentials.caFile());
        // The damaged signature must still be found and listed as broken. An empty list would hide
        // the damage from a caller who only looks for failed checks.
        QCOMPARE(tamperedChecks.size(), 1);
        QVERIFY(!tamperedChecks.first().intact);
    }

    // RSA only: an ECDSA signature normally takes in a fresh random number, so two of the same
    // bytes differ.
    void reproducible_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("PKCS#12, RSA") << "p12-rsa";
        QTest::newRow("token, RSA") << "token-rsa";
    }

    // Signs the same bytes with two signers opened separately, so equal output cannot come from
    // something the first signer object kept. The document is built once, which leaves the signing
    // as the only possible source of a difference.
    void reproducible()
    {
        QFETCH(QString, kind);
        qputenv("SOURCE_DATE_EPOCH", "1735732800");
        const QByteArray original = samplePdf();
        const std::unique_ptr<sign::Signer> first = sign::Signer::open(sourceOf(kind));
        const QByteArray one = sign::signPdf(original, *first, sign::bookSignatureDetails(*first));
        const std::unique_ptr<sign::Signer> second = sign::Signer::open(sourceOf(kind));
        const QByteArray two = sign::signPdf(original, *second, sign::bookSignatureDetails(*second));
        // Without this, two unsigned copies of the input would pass as equal.
        QVERIFY(one.size() > original.size());
        QVERIFY2(one == two, "two signatures of the same file differ");
        // The epoch value above written as a PDF date, with Z for UTC.
        QVERIFY(one.contains("/M (D:20250101120000Z)"));
    }

    // The second call gets the output of the first. The same signer and details have just worked
    // on the unsigned document, so it is the signature already present that must raise the
    // exception.
    void signedTwice()
    {
        // A file signed already is refused, not signed over.
        const sign::SignerSource source = sourceOf(QStringLiteral("p12-ec"));
        const std::unique_ptr<sign::Signer> signer = sign::Signer::open(source);
        const QByteArray once = sign::signPdf(samplePdf(), *signer, sign::bookSignatureDetails(*signer));
        QVERIFY_THROWS_EXCEPTION(Exception, sign::signPdf(once, *signer, sign::bookSignatureDetails(*signer)));
    }

    // The secret column tells null from set: QByteArray() leaves the variable unset. In the URI
    // row it repeats the PIN put into the URI, so the test also proves that this PIN is not echoed
    // in the message.
    void refusedSecret_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("secret");     // in KARVO_SIGN_PIN; null: unset
        QTest::addColumn<QString>("uriSuffix");
        QTest::addColumn<QString>("expected");   // in the session's language: Portuguese
        QTest::newRow("PKCS#12, wrong password") << "p12-rsa" << QByteArray("wrong-P12-pass") << QString()
                                                  << "foi recusada";
        QTest::newRow("token, wrong PIN") << "token-rsa" << QByteArray("1357-wrong") << QString() << "foi recusado";
        QTest::newRow("no password at all") << "p12-ec" << QByteArray() << QString() << "KARVO_SIGN_PIN";
        QTest::newRow("a PIN in the URI") << "token-ec" << QByteArray("2468-pin") << ";pin-value=2468-pin"
                                          << "não pode conter o PIN";
    }

    // Opens a signer with a bad or absent secret and examines only the message of the exception.
    void refusedSecret()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, secret);
        QFETCH(QString, uriSuffix);
        QFETCH(QString, expected);
        sign::SignerSource source = sourceOf(kind);
        // sourceOf() filled in a file with the right secret. It has to go, so that the environment
        // variable is the only place a secret can come from.
        source.pinFile.clear();
        source.source += uriSuffix;
        if (!secret.isNull())
            qputenv("KARVO_SIGN_PIN", secret);
        // Stays empty when open() does not throw. Each expected text is non-empty, so the check
        // below then fails and a secret wrongly accepted is noticed.
        QString message;
        try {
            sign::Signer::open(source);
        } catch (const Exception &e) {
            message = e.message();
        }
        QVERIFY2(message.contains(expected), qPrintable(message));
        // Every string contains the empty string, so the row without a secret must skip this check
        // or it would fail for no reason.
        if (!secret.isEmpty())
            QVERIFY2(!message.contains(QString::fromLatin1(secret)), qPrintable(message));
    }

    // A number after the colon of the common name is cut off and formatted: 11 digits become a
    // CPF, 14 a CNPJ. In "Signer: Accounting" no number follows the colon, so the whole text stays
    // the name and the other two fields are empty.
    void identity_data()
    {
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("document");
        QTest::newRow("e-CPF") << "/CN=MARIA DA SILVA:98765432100" << "MARIA DA SILVA" << "CPF" << "987.654.321-00";
        QTest::newRow("e-CNPJ") << "/CN=EMPRESA DE TESTE LTDA:12345678000195" << "EMPRESA DE TESTE LTDA" << "CNPJ"
                                << "12.345.678/0001-95";
        QTest::newRow("serialNumber") << "/serialNumber=98765432100/CN=Maria da Silva" << "Maria da Silva" << "CPF"
                                      << "987.654.321-00";
        QTest::newRow("no number") << "/CN=Signer: Accounting" << "Signer: Accounting" << "" << "";
    }

    // Lets openssl make a real self-signed certificate for the row's subject and reads the
    // identity back from its DER bytes, so the subject takes the same encoded form as in a
    // certificate file.
    void identity()
    {
        QFETCH(QString, subject);
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, document);
        const QString der = m_out.filePath(QStringLiteral("identity.der"));
        // -x509 yields a certificate instead of a request, and -nodes leaves the key unencrypted
        // so that openssl does not stop to ask for a passphrase.
        const signingfixture::ToolRun made =
            runTool(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                                                "-keyout", m_out.filePath("identity.key"), "-subj", subject, "-outform", "DER",
                                                "-out", der});
        // The rows share one file name. Without this check a failed run could leave the previous
        // row's certificate to be read as this one's.
        QVERIFY2(made.exitCode == 0, qPrintable(made.out));
        QFile f(der);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const sign::SignerIdentity id = sign::identityOfCertificate(f.readAll());
        QCOMPARE(id.name, name);
        QCOMPARE(id.documentKind, kind);
        QCOMPARE(id.document, document);
    }
};

QTEST_MAIN(TestPdfSign)
#include "tst_pdfsign.moc"
