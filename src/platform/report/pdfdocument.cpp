/*
 * Paints pages through QPdfWriter into memory, then rewrites parts of the result so that metadata,
 * dates and identifier are set here. writePdfPages stages the file and calls pdfDocument, which
 * fixes one document time, builds the XMP packet, paints the pages and hands the bytes to finish.
 * finish swaps the information dictionary, corrects the cross-reference offsets and computes the
 * identifier last, because it covers the other bytes. xmpPacket and infoDictionary must be changed
 * together, since PDF/A wants both to say the same.
 */
#include "pdfdocument.h"

#include "platform/app/exception.h"
#include "platform/app/runclock.h"
#include "platform/files/stagedfile.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QHashSeed>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTimeZone>

namespace karvo::report {

namespace {

[[noreturn]] void fail(const QString &problem)
{
    throw Exception(ErrorKind::ReportOutput, QStringLiteral("Cannot write the PDF document: %1").arg(problem));
}

// Qt's hash tables get the deterministic seed while the writer runs (the
// embedded fonts come out in hash order); the random seed comes back after.
class FixedHashSeed {
public:
    // A global seed of 0 is Qt's deterministic one. The destructor brings back a random seed only
    // if one was in use before, so a process that already ran with the deterministic seed keeps
    // it.
    FixedHashSeed() : m_wasRandom(size_t(QHashSeed::globalSeed()) != 0) { QHashSeed::setDeterministicGlobalSeed(); }
    ~FixedHashSeed()
    {
        if (m_wasRandom)
            QHashSeed::resetRandomGlobalSeed();
    }
    FixedHashSeed(const FixedHashSeed &) = delete;
    FixedHashSeed &operator=(const FixedHashSeed &) = delete;

private:
    bool m_wasRandom;
};

// The page size is given upright and turned by the orientation: 297 x 210 mm becomes a 210 x 297
// page in landscape. A square page counts as portrait. Zero margins keep the painter's origin at
// the paper's corner, where page items are measured from.
QPageLayout layoutOf(const QSizeF &sizeMm)
{
    const bool landscape = sizeMm.width() > sizeMm.height();
    const QSizeF portrait = landscape ? sizeMm.transposed() : sizeMm;
    return QPageLayout(QPageSize(portrait, QPageSize::Millimeter), landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                       QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// PDF/A allows no transparency: images are flattened onto white, colours
// made opaque.
Page opaque(const Page &page)
{
    // Works on a copy, so the caller's pages keep their colours and images. An invalid fill means
    // "not filled" and is left alone.
    Page out = page;
    for (PageItem &item : out.items) {
        item.color.setAlpha(255);
        if (item.fill.isValid())
            item.fill.setAlpha(255);
        if (item.kind == PageItem::Kind::Image && item.image.hasAlphaChannel()) {
            QImage flat(item.image.size(), QImage::Format_RGB32);
            flat.fill(Qt::white);
            QPainter p(&flat);
            p.drawImage(0, 0, item.image);
            // The painter has to let go of the image before it is stored in the item.
            p.end();
            item.image = flat;
        }
    }
    return out;
}

QString xmlEscaped(const QString &text)
{
    return text.toHtmlEscaped();
}

QByteArray xmpDate(const QDateTime &t)
{
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + 'Z';
}

// The version is that of the Qt library running, so the same pages can give different bytes under
// another Qt.
QString producer()
{
    return QStringLiteral("Qt ") + QString::fromLatin1(qVersion());
}

QByteArray xmpPacket(const PdfMetadata &m, const QDateTime &created)
{
    QString x;
    x += QStringLiteral("<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
                        " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
                        "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                        "   <dc:format>application/pdf</dc:format>\n");
    x += QStringLiteral("   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:title>\n")
             .arg(xmlEscaped(m.title));
    if (!m.author.isEmpty())
        x += QStringLiteral("   <dc:creator><rdf:Seq><rdf:li>%1</rdf:li></rdf:Seq></dc:creator>\n").arg(xmlEscaped(m.author));
    if (!m.subject.isEmpty())
        x += QStringLiteral("   <dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">%1</rdf:li></rdf:Alt></dc:description>\n")
                 .arg(xmlEscaped(m.subject));
    const QString date = QString::fromLatin1(xmpDate(created));
    // All three values go into one arg call, which replaces the markers in a single pass; with
    // chained calls a "%2" inside the creator text would be taken for a marker.
    x += QStringLiteral("  </rdf:Description>\n"
                        "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n"
                        "   <xmp:CreatorTool>%1</xmp:CreatorTool>\n"
                        "   <xmp:CreateDate>%2</xmp:CreateDate>\n"
                        "   <xmp:ModifyDate>%2</xmp:ModifyDate>\n"
                        "   <xmp:MetadataDate>%2</xmp:MetadataDate>\n"
                        "  </rdf:Description>\n"
                        "  <rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
                        "   <pdf:Producer>%3</pdf:Producer>\n"
                        "  </rdf:Description>\n")
             .arg(xmlEscaped(m.creator), date, xmlEscaped(producer()));
    if (m.pdfa)
        x += QStringLiteral("  <rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
                            "   <pdfaid:part>1</pdfaid:part>\n"
                            "   <pdfaid:conformance>B</pdfaid:conformance>\n"
                            "  </rdf:Description>\n");
    x += QStringLiteral(" </rdf:RDF>\n"
                        "</x:xmpmeta>\n"
                        "<?xpacket end=\"w\"?>");
    return x.toUtf8();
}

// Leaves out an empty author or subject just as xmpPacket does. The text runs from "<<" to ">>"
// only, because finish keeps the "N 0 obj" line before it and the "endobj" after it.
QByteArray infoDictionary(const PdfMetadata &m, const QDateTime &created)
{
    QByteArray d("<<\n/Title " + pdfText(m.title) + '\n');
    if (!m.author.isEmpty())
        d += "/Author " + pdfText(m.author) + '\n';
    if (!m.subject.isEmpty())
        d += "/Subject " + pdfText(m.subject) + '\n';
    d += "/Creator " + pdfText(m.creator) + '\n';
    d += "/Producer " + pdfText(producer()) + '\n';
    d += "/CreationDate " + pdfDate(created) + '\n';
    d += "/ModDate " + pdfDate(created) + '\n';
    d += ">>\n";
    return d;
}

// The object number of "/<key> N 0 R" in a dictionary text, or -1.
int referenceIn(const QByteArray &dict, const QByteArray &key)
{
    // The blank after the key stops a longer name that starts the same from matching.
    const qsizetype at = dict.indexOf("/" + key + ' ');
    if (at < 0)
        return -1;
    // For "/Root 12 0 R" the words are "12", "0" and "R". startsWith accepts an R with a delimiter
    // stuck to it, such as "R>>".
    const QList<QByteArray> words = dict.mid(at + key.size() + 2, 40).simplified().split(' ');
    bool ok = false;
    const int number = words.value(0).toInt(&ok);
    return ok && words.value(1) == "0" && words.value(2).startsWith('R') ? number : -1;
}

// Finishes what QPdfWriter wrote (one cross-reference table at the end, as Qt
// writes it): the information dictionary is replaced, the cross-reference
// table and the trailer are written anew with the content's identifier.
QByteArray finish(const QByteArray &written, const PdfMetadata &m, const QDateTime &created)
{
    // The last occurrence is taken because the pointer to the table stands at the very end of the
    // file.
    const qsizetype startxref = written.lastIndexOf("startxref");
    if (startxref < 0)
        fail(QStringLiteral("no startxref"));
    bool ok = false;
    const qsizetype xrefAt = written.mid(startxref + 9, 24).trimmed().split('\n').value(0).trimmed().toLongLong(&ok);
    if (!ok || xrefAt <= 0 || xrefAt >= startxref || written.mid(xrefAt, 5) != "xref\n")
        fail(QStringLiteral("no cross-reference table"));

    // "xref\n0 N\n" and N entries of 20 bytes.
    const qsizetype headEnd = written.indexOf('\n', xrefAt + 5);
    const QList<QByteArray> head = written.mid(xrefAt + 5, headEnd - xrefAt - 5).simplified().split(' ');
    const int count = head.value(1).toInt(&ok);
    // Object 0 heads the list of free entries, so a usable table has at least two entries.
    if (head.value(0) != "0" || !ok || count < 2)
        fail(QStringLiteral("unexpected cross-reference table"));
    QList<qint64> offsets(count, 0);
    QList<bool> inUse(count, false);
    for (int i = 0; i < count; ++i) {
        // An entry is a 10-digit offset, a blank, a 5-digit generation, a blank and the type
        // letter, which puts the letter at index 17 (10 + 1 + 5 + 1).
        const QByteArray entry = written.mid(headEnd + 1 + qsizetype(i) * 20, 20);
        if (entry.size() != 20 || (entry[17] != 'n' && entry[17] != 'f'))
            fail(QStringLiteral("unexpected cross-reference entry %1").arg(i));
        inUse[i] = entry[17] == 'n';
        offsets[i] = entry.left(10).toLongLong(&ok);
        if (!ok)
            fail(QStringLiteral("unexpected cross-reference entry %1").arg(i));
    }
    const qsizetype trailerAt = written.indexOf("trailer", headEnd + 1 + qsizetype(count) * 20);
    if (trailerAt < 0 || trailerAt > startxref)
        fail(QStringLiteral("no trailer"));
    const QByteArray trailer = written.mid(trailerAt, startxref - trailerAt);
    const int root = referenceIn(trailer, "Root");
    const int info = referenceIn(trailer, "Info");
    // Object 0 is ruled out as well as numbers beyond the table; info is used as an index into
    // offsets just below.
    if (root <= 0 || root >= count || info <= 0 || info >= count || !inUse[info])
        fail(QStringLiteral("no document catalogue or information"));

    // The information dictionary, replaced.
    const qsizetype infoAt = offsets[info];
    const QByteArray objHead = QByteArray::number(info) + " 0 obj\n";
    const qsizetype infoEnd = written.indexOf("endobj", infoAt);
    // The offset must lead exactly to the head of the object, and its end must lie before the
    // table, or the splice would cut into other objects.
    if (written.mid(infoAt, objHead.size()) != objHead || infoEnd < 0 || infoEnd > xrefAt)
        fail(QStringLiteral("unexpected information dictionary"));
    const QByteArray newInfo = infoDictionary(m, created);
    // Growth of the file, negative when the new text is shorter. An old body of 150 bytes and a
    // new one of 210 give 60.
    const qsizetype delta = newInfo.size() - (infoEnd - infoAt - objHead.size());

    QByteArray out;
    out.reserve(written.size() + delta + 200);
    out += written.left(infoAt + objHead.size());
    out += newInfo;
    out += written.mid(infoEnd, xrefAt - infoEnd);

    const qsizetype newXrefAt = out.size();
    out += "xref\n0 " + QByteArray::number(count) + '\n';
    for (int i = 0; i < count; ++i) {
        // Only objects behind the information dictionary have moved: with a delta of 60, offset
        // 5000 becomes 5060. The dictionary's own offset and those before it stay, and free
        // entries keep theirs.
        const qint64 offset = inUse[i] && offsets[i] > infoAt ? offsets[i] + delta : offsets[i];
        // Each entry must come out at exactly 20 bytes, 10 digits and 10 more characters, because
        // readers find entries by position.
        out += QByteArray::number(offset).rightJustified(10, '0') + (inUse[i] ? " 00000 n \n" : " 65535 f \n");
    }
    // The placeholder is as long as an MD5 in hexadecimal, so filling in the identifier moves
    // nothing.
    const QByteArray zeroId(32, '0');
    out += "trailer\n<<\n/Size " + QByteArray::number(count) + "\n/Info " + QByteArray::number(info) + " 0 R\n/Root "
           + QByteArray::number(root) + " 0 R\n/ID [ <" + zeroId + "> <" + zeroId + "> ]\n>>\nstartxref\n"
           + QByteArray::number(newXrefAt) + "\n%%EOF\n";

    // The identifier from the content, both halves the same (a new document).
    const QByteArray id = QCryptographicHash::hash(out, QCryptographicHash::Md5).toHex();
    const qsizetype idAt = out.lastIndexOf("/ID [ <");
    // 7 skips "/ID [ <", and 3 skips the "> <" between the halves. To check a file, set both
    // halves back to zeros and hash it again.
    out.replace(idAt + 7, 32, id);
    out.replace(idAt + 7 + 32 + 3, 32, id);
    return out;
}

} // namespace

QByteArray pdfDate(const QDateTime &t)
{
    return "(D:" + t.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")).toLatin1() + "Z)";
}

QByteArray pdfText(const QString &text)
{
    // Works on UTF-16 code units, so characters beyond the basic plane come out as surrogate
    // pairs. "A" gives <FEFF0041>; an empty text gives <FEFF>. Hexadecimal needs no escaping of
    // brackets or backslashes.
    QByteArray utf16("\xFE\xFF", 2);
    for (const QChar c : text) {
        utf16.append(char(c.unicode() >> 8));
        utf16.append(char(c.unicode() & 0xFF));
    }
    return '<' + utf16.toHex().toUpper() + '>';
}

std::optional<QDateTime> sourceDateEpoch()
{
    // A value of blanks alone counts as unset.
    const QByteArray raw = qgetenv("SOURCE_DATE_EPOCH").trimmed();
    if (raw.isEmpty())
        return std::nullopt;
    // Twelve digits are enough for the largest allowed value and keep toLongLong far from
    // overflow. A sign or a decimal point fails the digit test.
    bool digits = raw.size() <= 12;
    for (const char c : raw)
        digits = digits && c >= '0' && c <= '9';
    const qint64 seconds = digits ? raw.toLongLong() : -1;
    if (!digits || seconds > 253402300799LL)   // 9999-12-31 23:59:59 UTC
        throw Exception(QStringLiteral("SOURCE_DATE_EPOCH must be a whole number of seconds since 1970-01-01 UTC, "
                                       "not \"%1\".")
                            .arg(QString::fromLocal8Bit(raw)));
    return QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
}

QDateTime documentTime()
{
    if (const std::optional<QDateTime> epoch = sourceDateEpoch())
        return *epoch;
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), QTimeZone::utc());
}

QByteArray pdfDocument(const QList<Page> &pages, const PdfMetadata &metadata)
{
    if (pages.isEmpty())
        fail(QStringLiteral("no pages"));
    // Taken once and passed to both xmpPacket and finish; reading the clock twice could make their
    // dates differ.
    const QDateTime created = metadata.created.isValid() ? metadata.created.toUTC() : documentTime();

    QByteArray written;
    {
        QBuffer buffer(&written);
        buffer.open(QIODevice::WriteOnly);
        // Declared before the writer and the painter, so it is destroyed after them and the fixed
        // seed holds until the writer is done, also when an exception leaves the block.
        FixedHashSeed seed;
        QPdfWriter writer(&buffer);
        if (metadata.pdfa)
            writer.setPdfVersion(QPagedPaintDevice::PdfVersion_A1b);
        writer.setTitle(metadata.title);
        writer.setCreator(metadata.creator);
        writer.setDocumentXmpMetadata(xmpPacket(metadata, created));
        // The first page starts with painter.begin, so its size must be set before that. Later
        // pages set theirs before newPage, and newPage is skipped for the first page to avoid a
        // blank sheet.
        writer.setPageLayout(layoutOf(pages.first().size));
        QPainter painter;
        if (!painter.begin(&writer))
            fail(QStringLiteral("the PDF writer cannot start"));
        bool first = true;
        for (const Page &page : pages) {
            if (!first) {
                writer.setPageLayout(layoutOf(page.size));
                writer.newPage();
            }
            first = false;
            (metadata.pdfa ? opaque(page) : page).paint(painter, QPointF(0, 0), pixelsPerMm(&writer));
        }
        if (!painter.end())
            fail(QStringLiteral("the PDF writer failed"));
    }
    // Outside the block, when the writer and the buffer are gone and the bytes are complete.
    return finish(written, metadata, created);
}

void writePdfPages(const QString &path, const QList<Page> &pages, const PdfMetadata &metadata)
{
    RunClock::hearPdfPages(pages);
    RunPhase phase(RunClock::Phase::Pdf, nullptr);
    // Staged first, so that a path that cannot be written fails before the
    // work; the file appears only once every byte of it is on the disk.
    StagedFile file(path);
    // If making the document throws, commit is not reached.
    file.write(pdfDocument(pages, metadata));
    file.commit();
    phase.setCount(pages.size());
}

} // namespace karvo::report
