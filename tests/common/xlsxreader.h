/*
 * Loads a whole workbook into memory: readXlsx has detail::unzip turn the archive into a hash of
 * parts, then parses shared strings, styles and relationships before the worksheets. That order
 * matters because cells refer to strings and styles by index, and sheets to their parts by
 * relationship id. A failure to open or unzip returns early with Book::error set and ok still
 * false. A part absent from the archive parses as empty XML and adds nothing.
 */
#pragma once
// A small, independent reader of .xlsx files for tests: unzips the parts with
// zlib and reads worksheet names, cells (shared strings resolved), the number
// format and boldness of each cell's style, column widths and frozen panes.
// Link ZLIB::ZLIB.

#include <QFile>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <zlib.h>

namespace xlsxtest {

struct Cell {
    QString type;    // "n" number, "s" shared text (already resolved), "str", "inlineStr", "b"
    QString value;   // the text, or the number as written
    int style = 0;
    // A cell stored without a type attribute counts as a number even when it has no value, and
    // number() then gives 0. A default-made Cell has an empty type, so it is neither number nor
    // text.
    bool isNumber() const { return type == QLatin1String("n"); }
    bool isText() const { return type == QLatin1String("s") || type == QLatin1String("str") || type == QLatin1String("inlineStr"); }
    double number() const { return value.toDouble(); }
};

struct Sheet {
    QString name;
    QMap<QString, Cell> cells;   // "A1" -> cell
    QMap<int, double> widths;    // 1-based column -> width
    QString frozenAt;            // top-left cell of the frozen pane ("A2"), or empty
    bool has(const QString &ref) const { return cells.contains(ref); }
    // An absent reference gives a default Cell with style 0, so use has() to tell it from a stored
    // blank one.
    Cell at(const QString &ref) const { return cells.value(ref); }
    // Highest row number that holds a cell (0: none).
    int lastRow() const
    {
        int last = 0;
        // The map sorts its keys as text ("A10" comes before "A2"), so the last key need not be in
        // the last row. Each key loses its column letters instead, "AB12" giving 12, and the
        // maximum is kept.
        for (auto it = cells.cbegin(); it != cells.cend(); ++it) {
            QString digits = it.key();
            while (!digits.isEmpty() && digits.front().isLetter())
                digits.remove(0, 1);
            last = std::max(last, digits.toInt());
        }
        return last;
    }
};

struct Book {
    bool ok = false;
    QString error;
    QList<Sheet> sheets;
    QStringList styleFormats;   // per style index: its number format code
    QList<bool> styleBold;      // per style index

    QStringList sheetNames() const
    {
        QStringList names;
        for (const Sheet &s : sheets)
            names << s.name;
        return names;
    }
    // The pointer refers into `sheets`: it lasts only as long as this Book and its unmodified
    // list. An unknown name gives null.
    const Sheet *sheet(const QString &name) const
    {
        for (const Sheet &s : sheets)
            if (s.name == name)
                return &s;
        return nullptr;
    }
    // A style index past the end of the list gives an empty format here and false in bold(),
    // rather than an out-of-range access.
    QString format(const Cell &c) const { return c.style < styleFormats.size() ? styleFormats[c.style] : QString(); }
    bool bold(const Cell &c) const { return c.style < styleBold.size() && styleBold[c.style]; }
};

namespace detail {

// Reads a little-endian number of up to four bytes, highest byte first: the bytes 34 12 give 0x12,
// then 0x1234. The caller must keep `at + bytes` within the array.
inline quint32 le(const QByteArray &d, qsizetype at, int bytes)
{
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | quint8(d.at(at + i));
    return v;
}

// Every part of the zip file by name.
inline QHash<QString, QByteArray> unzip(const QByteArray &zip, QString *error)
{
    QHash<QString, QByteArray> parts;
    qsizetype eocd = -1;
    // The end record is 22 bytes long plus an optional comment, so the search runs backwards from
    // the last place it could start. Input shorter than 22 bytes skips the loop and is reported as
    // not a zip file.
    for (qsizetype i = zip.size() - 22; i >= 0; --i)
        if (le(zip, i, 4) == 0x06054b50) {
            eocd = i;
            break;
        }
    if (eocd < 0) {
        *error = QStringLiteral("not a zip file");
        return parts;
    }
    const int entries = int(le(zip, eocd + 10, 2));
    qsizetype at = le(zip, eocd + 16, 4);
    for (int e = 0; e < entries; ++e) {
        if (at + 46 > zip.size() || le(zip, at, 4) != 0x02014b50) {
            *error = QStringLiteral("bad central directory");
            return parts;
        }
        const int method = int(le(zip, at + 10, 2));
        // Sizes come from the central directory, because a local header may hold zeros when the
        // writer put them after the data.
        const quint32 packed = le(zip, at + 20, 4);
        const quint32 size = le(zip, at + 24, 4);
        const int nameLen = int(le(zip, at + 28, 2));
        const int extraLen = int(le(zip, at + 30, 2));
        const int commentLen = int(le(zip, at + 32, 2));
        const qsizetype local = le(zip, at + 42, 4);
        const QString name = QString::fromUtf8(zip.mid(at + 46, nameLen));
        // Steps over the fixed 46 bytes and the three variable fields to the next directory entry.
        at += 46 + nameLen + extraLen + commentLen;

        // The local header has its own name and extra lengths, and its extra field can differ from
        // the directory's. With a header at 0, a 19-byte name and no extra field, data starts at
        // 30 + 19 = 49.
        const qsizetype data = local + 30 + le(zip, local + 26, 2) + le(zip, local + 28, 2);
        const QByteArray raw = zip.mid(data, packed);
        // Method 0 is stored, so the bytes are used as they are; anything else goes to inflate.
        if (method == 0) {
            parts.insert(name, raw);
            continue;
        }
        QByteArray out(qsizetype(size), '\0');
        z_stream z{};
        // Negative window bits select raw deflate, since zip entries carry no zlib header or
        // checksum trailer.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
            *error = QStringLiteral("zlib");
            return parts;
        }
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(raw.constData()));
        z.avail_in = uInt(raw.size());
        z.next_out = reinterpret_cast<Bytef *>(out.data());
        z.avail_out = uInt(out.size());
        // The output buffer has the full declared size, so one call must reach the end of the
        // stream; any other result, such as truncated input, is an error.
        const int rc = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        if (rc != Z_STREAM_END) {
            *error = QStringLiteral("cannot inflate ") + name;
            return parts;
        }
        parts.insert(name, out);
    }
    return parts;
}

inline QString builtinFormat(int id)
{
    // Built-in format ids have no entry in the styles part, so their codes are supplied here. An
    // id outside the table stays recognisable: 9 gives "builtin 9".
    static const QHash<int, QString> known{{0, "General"}, {1, "0"},        {2, "0.00"},  {3, "#,##0"},
                                           {4, "#,##0.00"}, {14, "mm-dd-yy"}, {22, "m/d/yy h:mm"}, {49, "@"}};
    return known.value(id, QStringLiteral("builtin %1").arg(id));
}

} // namespace detail

inline Book readXlsx(const QString &path)
{
    Book book;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        book.error = QStringLiteral("cannot open ") + path;
        return book;
    }
    const QHash<QString, QByteArray> parts = detail::unzip(f.readAll(), &book.error);
    // unzip may return the parts gathered before a failure, so the error text, not an empty hash,
    // decides whether to go on.
    if (!book.error.isEmpty())
        return book;

    QStringList shared;
    {
        QXmlStreamReader x(parts.value(QStringLiteral("xl/sharedStrings.xml")));
        QString current;
        bool inSi = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement() && x.name() == u"si") {
                inSi = true;
                current.clear();
            } else if (x.isStartElement() && x.name() == u"t" && inSi) {
                // Rich text splits one string over several t elements, which are joined: "Ab" and
                // "cd" become "Abcd".
                current += x.readElementText();
            } else if (x.isEndElement() && x.name() == u"si") {
                // An empty string is appended too, keeping list positions equal to the indexes
                // that cells use.
                shared << current;
                inSi = false;
            }
        }
    }
    {
        QXmlStreamReader x(parts.value(QStringLiteral("xl/styles.xml")));
        QHash<int, QString> custom;
        QList<bool> fontBold;
        // These flags limit the match to the right lists: font and xf elements also occur
        // elsewhere in the styles part, and counting those would shift the indexes.
        bool inFonts = false, inXfs = false;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                const auto n = x.name();
                if (n == u"numFmt")
                    custom.insert(x.attributes().value(QLatin1String("numFmtId")).toInt(), x.attributes().value(QLatin1String("formatCode")).toString());
                else if (n == u"fonts")
                    inFonts = true;
                else if (n == u"font" && inFonts)
                    fontBold << false;
                else if (n == u"b" && inFonts && !fontBold.isEmpty())
                    fontBold.last() = true;
                else if (n == u"cellXfs")
                    inXfs = true;
                else if (n == u"xf" && inXfs) {
                    const int fmt = x.attributes().value(QLatin1String("numFmtId")).toInt();
                    const int font = x.attributes().value(QLatin1String("fontId")).toInt();
                    // Number formats and fonts precede cellXfs in the part, so both lookups are
                    // already filled. A custom code wins over the built-in table.
                    book.styleFormats << custom.value(fmt, detail::builtinFormat(fmt));
                    book.styleBold << (font < fontBold.size() && fontBold[font]);
                }
            } else if (x.isEndElement()) {
                if (x.name() == u"fonts")
                    inFonts = false;
                else if (x.name() == u"cellXfs")
                    inXfs = false;
            }
        }
    }
    QHash<QString, QString> targets;
    {
        QXmlStreamReader x(parts.value(QStringLiteral("xl/_rels/workbook.xml.rels")));
        while (!x.atEnd())
            if (x.readNext() == QXmlStreamReader::StartElement && x.name() == u"Relationship")
                targets.insert(x.attributes().value(QLatin1String("Id")).toString(), x.attributes().value(QLatin1String("Target")).toString());
    }
    QXmlStreamReader wb(parts.value(QStringLiteral("xl/workbook.xml")));
    while (!wb.atEnd()) {
        if (wb.readNext() != QXmlStreamReader::StartElement || wb.name() != u"sheet")
            continue;
        Sheet sheet;
        sheet.name = wb.attributes().value(QLatin1String("name")).toString();
        QString target = targets.value(wb.attributes().value(QLatin1String("r:id")).toString());
        // Part names have no leading slash, and relative targets start from xl/:
        // "/xl/worksheets/sheet1.xml" and "worksheets/sheet1.xml" both become
        // "xl/worksheets/sheet1.xml".
        if (target.startsWith(u'/'))
            target.remove(0, 1);
        else
            target.prepend(QStringLiteral("xl/"));
        QXmlStreamReader x(parts.value(target));
        Cell cell;
        QString ref;
        while (!x.atEnd()) {
            x.readNext();
            if (x.isStartElement()) {
                const auto n = x.name();
                const auto a = x.attributes();
                if (n == u"pane" && a.value(QLatin1String("state")) == u"frozen") {
                    sheet.frozenAt = a.value(QLatin1String("topLeftCell")).toString();
                } else if (n == u"col") {
                    // One col element can cover a range: min 2 and max 4 store the same width for
                    // columns 2, 3 and 4.
                    for (int c = a.value(QLatin1String("min")).toInt(); c <= a.value(QLatin1String("max")).toInt(); ++c)
                        sheet.widths.insert(c, a.value(QLatin1String("width")).toDouble());
                } else if (n == u"c") {
                    ref = a.value(QLatin1String("r")).toString();
                    // Starts afresh so that a cell without a value does not inherit the previous
                    // cell's text.
                    cell = Cell();
                    cell.type = a.hasAttribute(QLatin1String("t")) ? a.value(QLatin1String("t")).toString() : QStringLiteral("n");
                    cell.style = a.value(QLatin1String("s")).toInt();
                } else if (n == u"v") {
                    cell.value = x.readElementText();
                    // The value is an index into the shared strings; it is replaced by the text
                    // while the type stays "s".
                    if (cell.type == u"s")
                        cell.value = shared.value(cell.value.toInt());
                } else if (n == u"t") {
                    // Inline text may come in several runs, hence the appending.
                    cell.value += x.readElementText();
                }
            } else if (x.isEndElement() && x.name() == u"c") {
                // Stored at the closing tag, once type, style and value are complete. Blank styled
                // cells are stored too, so has() and lastRow() count them.
                sheet.cells.insert(ref, cell);
            }
        }
        book.sheets << sheet;
    }
    book.ok = true;
    return book;
}

} // namespace xlsxtest
