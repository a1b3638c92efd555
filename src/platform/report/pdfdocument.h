#pragma once
// PDF documents of produced pages: the one way the report engine writes PDF.
//
// QPdfWriter paints the pages; the document is then finished so that it can be
// archived and verified later:
//   - the document information (/Title, /Author, /Subject, /Creator,
//     /Producer, /CreationDate, /ModDate) and the XMP metadata packet say the
//     same, as PDF/A requires;
//   - the creation and modification dates are the document time: the moment
//     given by SOURCE_DATE_EPOCH (seconds since 1970-01-01 UTC, the
//     reproducible-builds convention) when it is set, otherwise now; dates are
//     written in UTC, whole seconds;
//   - the document identifier (/ID) is the MD5 of the finished file's bytes
//     (written with the identifier zeroed), so it follows the content;
//   - objects are written in the same order on every run: Qt embeds fonts in
//     the order of a hash table, so the writer runs with Qt's deterministic
//     hash seed and puts the process's random seed back afterwards.
// Same pages, same metadata and the same SOURCE_DATE_EPOCH give the same bytes.
//
// With `pdfa` the file is PDF/A-1b (QPdfWriter's PDF/A-1b version: every font
// embedded, an sRGB output intent, no transparency) and the XMP packet carries
// pdfaid:part 1 and pdfaid:conformance B. Page items are opaque already;
// images are flattened onto white before they are painted.

#include "page.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace karvo::report {

struct PdfMetadata {
    QString title;      // /Title, dc:title
    QString author;     // /Author, dc:creator (for a fiscal book: the company)
    QString subject;    // /Subject, dc:description (e.g. the company's data and the period)
    QString creator = QStringLiteral("Karvo report engine");   // /Creator, xmp:CreatorTool
    QDateTime created;  // invalid: documentTime()
    bool pdfa = false;  // PDF/A-1b
};

// The moment SOURCE_DATE_EPOCH names (UTC), or none when it is unset or
// empty. Throws karvo::Exception when it is not a whole number of seconds
// (digits only) up to the end of year 9999.
std::optional<QDateTime> sourceDateEpoch();

// SOURCE_DATE_EPOCH's moment, or the current time; UTC, whole seconds.
QDateTime documentTime();

// A PDF date, "(D:yyyyMMddHHmmssZ)", in UTC.
QByteArray pdfDate(const QDateTime &t);

// A PDF text string: UTF-16BE with its byte order mark, in hexadecimal.
QByteArray pdfText(const QString &text);

// The finished PDF document of `pages` (each at its own paper size). Throws
// karvo::Exception when there are no pages or the PDF cannot be made.
QByteArray pdfDocument(const QList<Page> &pages, const PdfMetadata &metadata);

// pdfDocument written to `path`; throws karvo::Exception when it cannot be
// written.
void writePdfPages(const QString &path, const QList<Page> &pages, const PdfMetadata &metadata);

} // namespace karvo::report
