// The PDF document writer: SOURCE_DATE_EPOCH, a finished document that a
// PDF checker accepts with the metadata it was given, pages of their own
// sizes, the same bytes for the same input and an identifier that follows the
// content.

#include "platform/report/pdfdocument.h"
#include "platform/app/exception.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace karvo::report;

namespace {

// Builds a fixed two-page sample, writes it as PDF and examines the result with qpdf, pdfinfo and
// pdffonts as well as byte by byte. SOURCE_DATE_EPOCH is the state the tests share: it fixes the
// document's time, which makes two productions comparable, and cleanup removes it after every
// test. The sample is built anew for each call, so equal bytes mean that the writer repeats
// itself, not that a result was reused.
struct Run {
    // Stays -1 when the program does not start or does not finish in time, so a check for 0 fails
    // in those cases too.
    int exitCode = -1;
    QString out;
};

Run tool(const QString &program, const QStringList &args)
{
    Run r;
    QProcess p;
    p.start(program, args);
    if (p.waitForFinished(60000)) {
        r.exitCode = p.exitCode();
        // Errors follow the whole of the normal output, so a caller can search both at once but
        // cannot tell how they interleaved.
        r.out = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
    }
    return r;
}

// Two pages, the second landscape, with a regular, a bold and a serif font
// (Qt embeds fonts in hash order) and a half-transparent picture.
QList<Page> samplePages()
{
    Page portrait;
    portrait.number = 1;
    portrait.size = QSizeF(210, 297);
    // One item serves as a template: each append stores a copy, so later changes do not reach the
    // items already on the page. moveTop keeps the height of 6.
    PageItem text;
    text.rect = QRectF(20, 20, 100, 6);
    text.text = QStringLiteral("Termo de Abertura");
    portrait.items << text;
    text.rect.moveTop(30);
    text.font.bold = true;
    portrait.items << text;
    text.rect.moveTop(40);
    // Replacing the whole font, not just its family, also drops the bold set for the item before.
    text.font = FontSpec{QStringLiteral("Times New Roman"), 12};
    portrait.items << text;
    PageItem picture;
    picture.kind = PageItem::Kind::Image;
    picture.rect = QRectF(20, 60, 20, 20);
    picture.image = QImage(8, 8, QImage::Format_ARGB32);
    // Alpha 100 of 255 is about 39 percent opacity; the ARGB32 format above is what lets the image
    // keep it.
    picture.image.fill(QColor(200, 0, 0, 100));
    portrait.items << picture;

    // Copies the items with their positions; only the number and the size change. The lowest item
    // ends at 80 mm, well inside the 210 mm of this page.
    Page landscape = portrait;
    landscape.number = 2;
    landscape.size = QSizeF(297, 210);
    return {portrait, landscape};
}

QByteArray idOf(const QByteArray &pdf)
{
    // Latin-1 turns every byte into one character, so the binary streams in the file cannot upset
    // the search.
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("/ID \\[ <([0-9a-f]{32})> <([0-9a-f]{32})> \\]"))
                                          .match(QString::fromLatin1(pdf));
    // The two halves must agree, otherwise the result is empty. Callers therefore check for an
    // empty result before comparing identifiers.
    return m.hasMatch() && m.captured(1) == m.captured(2) ? m.captured(1).toLatin1() : QByteArray();
}

} // namespace

class TestPdfDocument : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this after every data row, also after a failed one, so no row sees the value
    // of the row before.
    void cleanup() { qunsetenv("SOURCE_DATE_EPOCH"); }

    void sourceDateEpoch_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QDateTime>("moment");   // invalid: none
        const QDateTime none;
        // A null array leaves the variable unset, while the blank row really sets it to spaces;
        // both must count as no value.
        QTest::newRow("unset") << QByteArray() << true << none;
        QTest::newRow("blank") << QByteArray("  ") << true << none;
        QTest::newRow("0") << QByteArray("0") << true << QDateTime(QDate(1970, 1, 1), QTime(0, 0), QTimeZone::utc());
        QTest::newRow("a moment") << QByteArray("1735732800") << true
                                  << QDateTime(QDate(2025, 1, 1), QTime(12, 0), QTimeZone::utc());
        QTest::newRow("last second of 9999") << QByteArray("253402300799") << true
                                             << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), QTimeZone::utc());
        // One second after the row above the year would be 10000, which the four-digit year of a
        // PDF date cannot hold.
        QTest::newRow("after 9999") << QByteArray("253402300800") << false << none;
        QTest::newRow("negative") << QByteArray("-1") << false << none;
        QTest::newRow("fraction") << QByteArray("1735732800.5") << false << none;
        QTest::newRow("words") << QByteArray("yesterday") << false << none;
    }

    void sourceDateEpoch()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, valid);
        QFETCH(QDateTime, moment);
        if (!value.isNull())
            qputenv("SOURCE_DATE_EPOCH", value);
        if (!valid) {
            // The full name is needed because this slot is also called sourceDateEpoch and would
            // hide the function. A bad value must be refused at each level, up to the document
            // itself, and not replaced by the current time.
            QVERIFY_THROWS_EXCEPTION(karvo::Exception, karvo::report::sourceDateEpoch());
            QVERIFY_THROWS_EXCEPTION(karvo::Exception, documentTime());
            QVERIFY_THROWS_EXCEPTION(karvo::Exception, pdfDocument(samplePages(), PdfMetadata{}));
            return;
        }
        const std::optional<QDateTime> epoch = karvo::report::sourceDateEpoch();
        QCOMPARE(epoch.has_value(), moment.isValid());
        // Without the variable the document takes the current time; the hour of tolerance only has
        // to rule out a wrong epoch or fallback.
        if (epoch)
            QCOMPARE(*epoch, moment);
        else
            QVERIFY(qAbs(documentTime().secsTo(QDateTime::currentDateTimeUtc())) < 3600);
    }

    void finishedDocument_data()
    {
        QTest::addColumn<bool>("pdfa");
        QTest::newRow("PDF") << false;
        QTest::newRow("PDF/A-1b") << true;
    }

    void finishedDocument()
    {
        QFETCH(bool, pdfa);
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("qpdf")).isEmpty(),
                 "qpdf is missing: run scripts/install-deps");
        QTemporaryDir dir;
        PdfMetadata m;
        m.title = QStringLiteral("Saídas por Unidade da Federação");
        // The ampersand and angle brackets need escaping in the XMP packet but must appear plain
        // in the information dictionary; both forms are checked below.
        m.author = QStringLiteral("Casa da Ação & Filhos <Ltda>");
        m.subject = QStringLiteral("Período: 01/01/2025 a 31/01/2025");
        m.pdfa = pdfa;
        // Set before the first production and kept until cleanup, so the later calls to
        // pdfDocument work with the same time as the file.
        qputenv("SOURCE_DATE_EPOCH", "1735732800");
        const QString path = dir.filePath(QStringLiteral("doc.pdf"));
        writePdfPages(path, samplePages(), m);

        const Run check = tool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
        QVERIFY2(check.exitCode == 0 && check.out.contains(QStringLiteral("No syntax or stream encoding errors")),
                 qPrintable(check.out));
        const Run info = tool(QStringLiteral("pdfinfo"), {QStringLiteral("-isodates"), QStringLiteral("-l"),
                                                          QStringLiteral("2"), path});
        // 210 mm is 595.28 points and 297 mm is 841.89, so the expected 595 x 842 also shows page
        // sizes in whole points. The "-l 2" argument makes pdfinfo give a size for each page.
        for (const QString &expected :
             {QStringLiteral("Title:           Saídas por Unidade da Federação"),
              QStringLiteral("Author:          Casa da Ação & Filhos <Ltda>"),
              QStringLiteral("Subject:         Período: 01/01/2025 a 31/01/2025"),
              QStringLiteral("CreationDate:    2025-01-01T12:00:00Z"), QStringLiteral("ModDate:         2025-01-01T12:00:00Z"),
              QStringLiteral("Pages:           2"), QStringLiteral("Page    1 size:  595 x 842 pts (A4)"),
              QStringLiteral("Page    2 size:  842 x 595 pts (A4)")})
            QVERIFY2(info.out.contains(expected), qPrintable(expected + u'\n' + info.out));
        // The XMP packet says what the information dictionary says.
        const Run meta = tool(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), path});
        for (const QString &expected : {QStringLiteral("<rdf:li>Casa da Ação &amp; Filhos &lt;Ltda&gt;</rdf:li>"),
                                        QStringLiteral("<xmp:ModifyDate>2025-01-01T12:00:00Z</xmp:ModifyDate>")})
            QVERIFY2(meta.out.contains(expected), qPrintable(meta.out));
        // Checked in both directions: the PDF/A row must carry the marker and the plain row must
        // not.
        QCOMPARE(meta.out.contains(QStringLiteral("<pdfaid:part>1</pdfaid:part>")), pdfa);
        // Three fonts, each embedded ("emb" is the fifth column from the end).
        const QStringList rows = tool(QStringLiteral("pdffonts"), {path}).out.split(u'\n', Qt::SkipEmptyParts).mid(2);
        // The two heading lines are already dropped. The pages use the same three fonts, so each
        // is expected once and not once per page.
        QCOMPARE(rows.size(), 3);
        // Counted from the end because a font type such as "CID TrueType" contains a space. With 9
        // words there are 8 spaces, and index 8 - 4 = 4 is the fifth word from the end.
        for (const QString &row : rows)
            QVERIFY2(row.simplified().split(u' ').value(row.simplified().count(u' ') - 4) == u"yes", qPrintable(row));

        // The same input, the same bytes; the identifier follows the content.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray written = file.readAll();
        QCOMPARE(pdfDocument(samplePages(), m), written);
        QVERIFY(!idOf(written).isEmpty());
        // Only the subject changes, to a text of the same length and under the same fixed time, so
        // a new identifier can come neither from the clock nor from the size.
        m.subject = QStringLiteral("Período: 01/02/2025 a 28/02/2025");
        const QByteArray other = pdfDocument(samplePages(), m);
        QVERIFY(!idOf(other).isEmpty());
        QVERIFY(idOf(other) != idOf(written));
    }

    void noPages()
    {
        // An empty page list is an error, not an empty document.
        QVERIFY_THROWS_EXCEPTION(karvo::Exception, pdfDocument({}, PdfMetadata{}));
    }
};

// Laying out and embedding fonts needs a GUI application object, so the guiless main would not do
// here.
QTEST_MAIN(TestPdfDocument)
#include "tst_pdfdocument.moc"
