// `karvo-host render --sign` and `karvo-host verify-signature` as processes,
// with the built library, a fresh demo database and throw-away credentials:
// a signed archive book (terms, PDF/A) that pdfsig and verify-signature
// accept, with its signer on the closing term; the same bytes from two runs
// with the same SOURCE_DATE_EPOCH and RSA key; a refused password or PIN
// that leaves no file and appears in no message.

#include "common/hostprocess.h"
#include "common/signingfixture.h"
#include "common/testpaths.h"
#include "hostdb/hostdb.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using signingfixture::Credentials;
using signingfixture::runTool;

namespace {

using hostprocess::Result;

// An unreadable file gives an empty array, just as an empty file does, so a caller comparing two
// results must first check that there is content.
QByteArray readAll(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// One temporary folder, one database and one set of credentials, made in initTestCase(), serve
// every test. Each test writes PDFs under its own names, so none depends on files left by another.
class TestSignedBook : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // A path, not an open connection: each child process opens the database itself through --db.
    QString m_db;
    Credentials m_credentials;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // karvo-host with `args`, KARVO_SIGN_PIN set to `pin` (unset when null).
    Result host(const QStringList &args, const QByteArray &pin = QByteArray())
    {
        // The epoch 1735732800 is 2025-01-01 12:00:00 UTC, the signing time signedBook() expects
        // from both pdfsig and verify-signature. Changing it means changing those texts too.
        return hostprocess::run(testpaths::besideProgram(KARVO_HOST_PATH), args, m_dir.path(),
                                hostprocess::environment(QStringLiteral("1735732800"), QString::fromLatin1(pin)), 300000);
    }

    // The entries by state of company 1 in January 2025 as a signed archive book.
    QStringList bookArgs(const QString &pdf, const QStringList &sign) const
    {
        // The signing options go last, so the same book can be signed from a file or a token, or
        // refused, without a second option list.
        return QStringList{"render", "Ex_F_Rel_Detalhamento_Entrada_UF", "--db", m_db, "--company", "1", "--set",
                           "MemoEmpresa=1", "--set", "AdrockDateTimeEdit1=01/01/2025", "--set",
                           "AdrockDateTimeEdit2=31/01/2025", "--set", "Edit_Folha_Inicial=2", "--set",
                           "Edit_Livro_Inicial=7", "--set", "RadioButton4=1", "--terms", "--pdfa", "--pdf", pdf}
               + sign;
    }

    // The password travels in a file named on the command line, so runs with these arguments pass
    // no `pin` to host().
    QStringList p12Args(const QString &kind) const
    {
        return {"--sign", m_credentials.p12(kind), "--sign-pin-file",
                m_credentials.secretFile(QStringLiteral("p12.pass"), Credentials::kP12Password)};
    }

    // These arguments hold no PIN. It has to come through host()'s `pin`, which the "no PIN" row
    // leaves null.
    QStringList tokenArgs(const QString &kind) const
    {
        return {"--sign", Credentials::tokenUri(kind), "--sign-module", QLatin1String(Credentials::kSoftHsmModule)};
    }

private Q_SLOTS:
    // Qt Test runs this before the _data functions, which already ask m_credentials for paths, so
    // the credentials must be made here and not in a test. A failed check here skips all the
    // tests.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        qputenv("TZ", "UTC");   // pdfsig prints the signing time in local time
        QString error;
        QVERIFY2(m_credentials.make(error), qPrintable(error));
        m_db = path(QStringLiteral("host.sqlite"));
        karvo::hostdb::CreateOptions opts;
        opts.rolePassword = QStringLiteral("ROLEPASSWORDFORTESTS0123456789");
        karvo::hostdb::createDatabase(m_db, opts);
        karvo::hostdb::generateDemo(m_db, 1, 3000);
    }

    // The rows cover both key sources and both ways to hand over the secret. In the first row
    // KARVO_SIGN_PIN stays unset, so success depends on the password file.
    void signedBook_data()
    {
        QTest::addColumn<QStringList>("sign");
        QTest::addColumn<QByteArray>("pin");
        QTest::newRow("PKCS#12, RSA, password file") << p12Args(QStringLiteral("rsa")) << QByteArray();
        QTest::newRow("token, EC, KARVO_SIGN_PIN") << tokenArgs(QStringLiteral("ec")) << QByteArray(Credentials::kPin);
    }

    void signedBook()
    {
        QFETCH(QStringList, sign);
        QFETCH(QByteArray, pin);
        const QString pdf = path(QStringLiteral("signed.pdf"));
        // Both rows write signed.pdf. Without the removal, a run that wrote nothing could pass on
        // the file of the row before.
        QFile::remove(pdf);
        const Result r = host(bookArgs(pdf, sign), pin);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));

        const signingfixture::ToolRun poppler = m_credentials.pdfsig(pdf);
        // An empty result means that nothing expected was missing from the pdfsig output. The time
        // matches because TZ was set to UTC in initTestCase().
        QVERIFY2(signingfixture::missingFromValidSignature(poppler.out, {QStringLiteral("Signing Time: Jan 01 2025 12:00:00")})
                     .isEmpty(),
                 qPrintable(poppler.out));
        QString qpdfOut;
        QVERIFY2(signingfixture::qpdfClean(pdf, qpdfOut), qPrintable(qpdfOut));

        // The closing term names the signer.
        const signingfixture::ToolRun info = runTool(QStringLiteral("pdfinfo"), {pdf});
        // The closing term is the last page, so the page count from pdfinfo serves as both the
        // first and last page for pdftotext.
        const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info.out);
        QVERIFY2(pages.hasMatch(), qPrintable(info.out));
        const signingfixture::ToolRun closing =
            runTool(QStringLiteral("pdftotext"), {"-f", pages.captured(1), "-l", pages.captured(1), pdf, "-"});
        for (const QString &expected : {QStringLiteral("TERMO DE ENCERRAMENTO"),
                                        QStringLiteral("Assinado digitalmente por FULANO DE TAL"),
                                        QStringLiteral("Nome: FULANO DE TAL"), QStringLiteral("CPF: 123.456.789-09")})
            QVERIFY2(closing.out.contains(expected), qPrintable(expected + u'\n' + closing.out));
        const signingfixture::ToolRun opening = runTool(QStringLiteral("pdftotext"), {"-f", "1", "-l", "1", pdf, "-"});
        QVERIFY2(!opening.out.contains(QStringLiteral("FULANO")), qPrintable(opening.out));

        // Verifying takes no secret: the run gets the CA file and no PIN.
        const Result verified = host({"verify-signature", pdf, "--trust", m_credentials.caFile()});
        QVERIFY2(verified.exitCode == 0, qPrintable(verified.out + verified.err));
        for (const QString &expected :
             {QStringLiteral("signatário: FULANO DE TAL (CPF 123.456.789-09)"),
              QStringLiteral("hora da assinatura: 2025-01-01 12:00:00 UTC"), QStringLiteral("bytes: intactos"),
              QStringLiteral("abrangência: o arquivo inteiro, menos a assinatura"), QStringLiteral("certificado: confiável")})
            QVERIFY2(verified.out.contains(expected), qPrintable(expected + u'\n' + verified.out));

        // One byte of the signed part changed: the check says so.
        QByteArray tampered = readAll(pdf);
        // In "/MediaBox [0 0 595" the digits of 595 are at offsets 15 to 17, so offset 16 is the 9
        // and the width becomes 545. The length stays the same, so every other byte keeps its
        // place.
        const qsizetype at = tampered.indexOf("/MediaBox [0 0 595");
        // A failed search gives -1, and the write below would then hit byte 15 of the file.
        QVERIFY(at > 0);
        tampered[at + 16] = '4';
        const QString tamperedPath = path(QStringLiteral("tampered.pdf"));
        QFile out(tamperedPath);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(tampered);
        // Closing flushes the data before the child process opens the file.
        out.close();
        const Result broken = host({"verify-signature", tamperedPath, "--trust", m_credentials.caFile()});
        // Exit code 1 stands for a document that was checked and found changed; refusedSecret()
        // expects 2 for a run that could not sign.
        QCOMPARE(broken.exitCode, 1);
        QVERIFY2(broken.out.contains(QStringLiteral("bytes: ALTERADOS")), qPrintable(broken.out));
        const signingfixture::ToolRun popplerBroken = m_credentials.pdfsig(tamperedPath);
        QVERIFY2(!popplerBroken.out.contains(QStringLiteral("Signature is Valid")), qPrintable(popplerBroken.out));
    }

    // The RSA key matters here, since an EC signature can differ between runs over the same
    // document. Both runs get the same epoch from host().
    void reproducible()
    {
        const QString first = path(QStringLiteral("first.pdf"));
        const QString second = path(QStringLiteral("second.pdf"));
        for (const QString &pdf : {first, second}) {
            const Result r = host(bookArgs(pdf, p12Args(QStringLiteral("rsa"))));
            QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        }
        const QByteArray bytes = readAll(first);
        // Two unreadable files would compare equal as empty arrays. This shows that the first file
        // has content and carries a signature.
        QVERIFY(bytes.contains("/ByteRange"));
        QVERIFY2(bytes == readAll(second), "two signed runs wrote different files");
    }

    // The first row gives no --sign-pin-file, so its wrong password arrives through
    // KARVO_SIGN_PIN, as the token's PIN does. Each row expects its own message.
    void refusedSecret_data()
    {
        QTest::addColumn<QStringList>("sign");
        QTest::addColumn<QByteArray>("pin");
        QTest::addColumn<QString>("expected");
        QTest::newRow("PKCS#12, wrong password") << QStringList{"--sign", m_credentials.p12(QStringLiteral("ec"))}
                                                  << QByteArray("Wrong-P12-Secret") << "foi recusada";
        QTest::newRow("token, wrong PIN") << tokenArgs(QStringLiteral("rsa")) << QByteArray("9753-wrong") << "foi recusado";
        QTest::newRow("no PIN") << tokenArgs(QStringLiteral("rsa")) << QByteArray() << "KARVO_SIGN_PIN";
    }

    void refusedSecret()
    {
        QFETCH(QStringList, sign);
        QFETCH(QByteArray, pin);
        QFETCH(QString, expected);
        const QString pdf = path(QStringLiteral("refused.pdf"));
        const Result r = host(bookArgs(pdf, sign), pin);
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(expected), qPrintable(r.err));
        // Every string contains the empty string, so this check would fail the "no PIN" row if it
        // ran there.
        if (!pin.isEmpty())
            QVERIFY2(!r.err.contains(QString::fromLatin1(pin)) && !r.out.contains(QString::fromLatin1(pin)), qPrintable(r.err));
        // Nothing written, not even a staged file.
        QVERIFY(!QFile::exists(pdf));
        // The wildcards on both sides and the Hidden filter also catch a staged name that adds a
        // leading dot or a suffix to refused.pdf.
        const QStringList left = QDir(m_dir.path()).entryList({QStringLiteral("*refused*")}, QDir::Files | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
    }
};

// The PDFs are rendered in child processes, so this program needs only a core application and no
// display.
QTEST_GUILESS_MAIN(TestSignedBook)
#include "tst_signedbook.moc"
