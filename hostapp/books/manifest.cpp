/*
 * Converts a run's record between the Manifest structures and a JSON file, and measures the files
 * that record speaks of. toJson() and fromJson() mirror each other key by key, so a key renamed in
 * one has to be renamed in the other, or its value comes back as a default without any error.
 * write() and read() add the file access and throw on failure. The free functions below them
 * answer a file they cannot open with an empty or zero result, or leave it out, instead of
 * throwing.
 */
#include "manifest.h"

#include "hostdb/csvreader.h"
#include "platform/app/exception.h"
#include "platform/app/language.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

namespace karvo::hostapp::books {

namespace {

// Numbers pass through double, so whole numbers stay exact up to 2^53. No number becomes JSON
// null, not 0.
QJsonValue optionalNumber(const std::optional<qint64> &n) { return n ? QJsonValue(double(*n)) : QJsonValue(); }

// Null and an absent key both give no number. A value of another type, such as a string, gives 0.
std::optional<qint64> optionalNumber(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined())
        return std::nullopt;
    return qint64(v.toDouble());
}

// An invalid date gives an empty string, which fromJson() turns into an invalid date again.
QString isoDate(const QDate &d) { return d.toString(Qt::ISODate); }

} // namespace

QJsonObject Manifest::toJson() const
{
    QJsonArray fileArray;
    for (const ManifestFile &f : files) {
        QJsonArray queryArray;
        for (const QueryDigest &q : f.queries)
            queryArray.append(QJsonObject{{"query", q.query}, {"rows", double(q.rows)}, {"sha256", q.sha256}});
        // A missing total or signature is written as null, so the key is present in each entry.
        // The empty totalColumn alone decides for the total, whatever f.total holds.
        fileArray.append(QJsonObject{
            {"file", f.file},
            {"company", double(f.company)},
            {"report", f.report},
            {"export", f.exportName},
            {"layout", f.layout},
            {"tax", f.tax},
            {"from", isoDate(f.from)},
            {"to", isoDate(f.to)},
            {"book", optionalNumber(f.book)},
            {"firstSheet", optionalNumber(f.firstSheet)},
            {"lastSheet", optionalNumber(f.lastSheet)},
            {"pages", f.pages},
            {"terms", f.terms},
            {"pdfa", f.pdfa},
            {"arguments", QJsonArray::fromStringList(f.arguments)},
            {"sha256", f.sha256},
            {"queries", queryArray},
            {"total", f.totalColumn.isEmpty() ? QJsonValue()
                                              : QJsonValue(QJsonObject{{"column", f.totalColumn}, {"value", f.total}})},
            {"signature", f.signature ? QJsonValue(QJsonObject{{"signer", f.signature->signer},
                                                               {"documentKind", f.signature->documentKind},
                                                               {"document", f.signature->document}})
                                      : QJsonValue()},
        });
    }
    QJsonArray failureArray;
    for (const ManifestFailure &f : failures)
        failureArray.append(QJsonObject{
            {"company", double(f.company)}, {"report", f.report}, {"tax", f.tax}, {"message", f.message}});
    // "manifest": 1 is the mark read() insists on. If the number changes here, read() refuses the
    // new files until its check changes too.
    return QJsonObject{{"manifest", 1},
                       {"program", program},
                       {"database", database},
                       {"sourceDateEpoch", double(sourceDateEpoch)},
                       {"language", language},
                       {"files", fileArray},
                       {"failures", failureArray}};
}

// Lenient by design of the JSON calls: a missing key gives an empty string, zero, false or an
// empty list. The "manifest" mark is not looked at here, only in read().
Manifest Manifest::fromJson(const QJsonObject &json)
{
    Manifest m;
    m.program = json.value("program").toString();
    m.database = json.value("database").toString();
    m.sourceDateEpoch = qint64(json.value("sourceDateEpoch").toDouble());
    // Falls back to 1, the same default as the field's own.
    m.language = json.value("language").toInt(1);
    for (const QJsonValue &v : json.value("files").toArray()) {
        const QJsonObject o = v.toObject();
        ManifestFile f;
        f.file = o.value("file").toString();
        f.company = qint64(o.value("company").toDouble());
        f.report = o.value("report").toString();
        f.exportName = o.value("export").toString();
        f.layout = o.value("layout").toString();
        f.tax = o.value("tax").toString();
        f.from = QDate::fromString(o.value("from").toString(), Qt::ISODate);
        f.to = QDate::fromString(o.value("to").toString(), Qt::ISODate);
        f.book = optionalNumber(o.value("book"));
        f.firstSheet = optionalNumber(o.value("firstSheet"));
        f.lastSheet = optionalNumber(o.value("lastSheet"));
        f.pages = o.value("pages").toInt();
        f.terms = o.value("terms").toBool();
        f.pdfa = o.value("pdfa").toBool();
        for (const QJsonValue &a : o.value("arguments").toArray())
            f.arguments << a.toString();
        f.sha256 = o.value("sha256").toString();
        for (const QJsonValue &q : o.value("queries").toArray()) {
            const QJsonObject qo = q.toObject();
            // Filled by position, so the order must follow the fields of QueryDigest. Both strings
            // have the same type, and swapping them would still compile. The same holds for the
            // signature and the failures below.
            f.queries.append({qo.value("query").toString(), qint64(qo.value("rows").toDouble()), qo.value("sha256").toString()});
        }
        // A null total converts to an empty object, so both strings end up empty, which toJson()
        // writes as null again.
        const QJsonObject total = o.value("total").toObject();
        f.totalColumn = total.value("column").toString();
        f.total = total.value("value").toString();
        if (const QJsonValue signature = o.value("signature"); signature.isObject()) {
            const QJsonObject so = signature.toObject();
            f.signature = ManifestSignature{so.value("signer").toString(), so.value("documentKind").toString(),
                                            so.value("document").toString()};
        }
        m.files << f;
    }
    for (const QJsonValue &v : json.value("failures").toArray()) {
        const QJsonObject o = v.toObject();
        m.failures.append({qint64(o.value("company").toDouble()), o.value("report").toString(), o.value("tax").toString(),
                           o.value("message").toString()});
    }
    return m;
}

void Manifest::write(const QString &path) const
{
    // A failed open, write or commit throws with any earlier manifest at this path left as it was.
    // The result of commit() counts because the rename happens only there.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(toJson()).toJson(QJsonDocument::Indented)) < 0
        || !file.commit())
        throw Exception(ErrorKind::ReportOutput,
                        sessionText("Não foi possível gravar %1.", "No fue posible grabar %1.", "Cannot write %1.").arg(path));
}

Manifest Manifest::read(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(sessionText("Não foi possível ler %1.", "No fue posible leer %1.", "Cannot read %1.").arg(path));
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    // A missing "manifest" key reads as 0, so other JSON objects are refused here and do not pass
    // as an empty manifest.
    if (error.error != QJsonParseError::NoError || !doc.isObject() || doc.object().value("manifest").toInt() != 1)
        throw Exception(sessionText("%1 não é um manifesto de livros.", "%1 no es un manifiesto de libros.",
                                    "%1 is no books manifest.")
                            .arg(path));
    return fromJson(doc.object());
}

QString sha256OfFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Reads through the device, so a large PDF is not held in memory whole.
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

QList<QueryDigest> digestRowsFolder(const QString &dir)
{
    QList<QueryDigest> digests;
    const QDir folder(dir);
    // Sorting by name gives the same files the same order each time, so two lists can be compared
    // entry by entry.
    for (const QString &name : folder.entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The digest is taken over these raw bytes and only the row count over the decoded text,
        // so a change in quoting or line ends alters the digest even when the values stay equal.
        const QByteArray bytes = file.readAll();
        hostdb::detail::CsvReader reader(QString::fromUtf8(bytes), name);
        hostdb::detail::Record record;
        // A header and 12 records count from -1 up to 12. An empty file stays at -1, which the
        // max() below lifts to 0.
        qint64 rows = -1;   // the header is no row
        while (reader.next(record))
            ++rows;
        digests.append({name.chopped(4), std::max<qint64>(rows, 0),
                        QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())});
    }
    return digests;
}

QString columnTotal(const QString &csvPath, const QString &column)
{
    QFile file(csvPath);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    hostdb::detail::CsvReader reader(QString::fromUtf8(file.readAll()), csvPath);
    hostdb::detail::Record record;
    if (!reader.next(record))
        return QString();
    // The header must match exactly, case included; the first of several equal names is taken.
    const qsizetype index = record.fields.indexOf(column);
    if (index < 0)
        return QString();
    // Amounts are exact decimals: summed as whole numbers of their smallest
    // place, never as binary fractions.
    static const QRegularExpression number(QStringLiteral("^(-?)(\\d+)(?:\\.(\\d+))?$"));
    // Must agree with the factor 1000000 used below: six places, so 10^6.
    constexpr int places = 6;
    // In 64 bits, amounts scaled by 10^6 would overflow from about 9.2 * 10^12 on.
    __int128 sum = 0;
    // Decimals in the result: at least two, more when a cell has more, up to `places`.
    int shown = 2;
    while (reader.next(record)) {
        if (index >= record.fields.size())
            continue;
        // Only plain digits with a point as separator count. An empty cell or one like "1,234.50"
        // does not match and adds nothing.
        const QRegularExpressionMatch m = number.match(record.fields[index].trimmed());
        if (!m.hasMatch())
            continue;
        QString fraction = m.captured(3).left(places);
        shown = std::max(shown, int(fraction.size()));
        // Padding on the right gives the digits their place value: "-12.5" has the fraction "5",
        // becomes "500000", and takes 12500000 off the sum.
        fraction = fraction.leftJustified(places, u'0');
        __int128 value = __int128(m.captured(2).toLongLong()) * 1000000 + fraction.toLongLong();
        sum += m.captured(1).isEmpty() ? value : -value;
    }
    // The sign is split off first because a sum of -500000 has the whole part 0, which would lose
    // it. The result is "-0.50".
    const bool negative = sum < 0;
    const __int128 magnitude = negative ? -sum : sum;
    const QString whole = QString::number(qint64(magnitude / 1000000));
    // Leading zeros are put back before cutting: a remainder of 50000 becomes "050000" and then
    // "05". The cut drops only zeros, since no amount added had more than `shown` decimals.
    const QString fraction = QString::number(qint64(magnitude % 1000000)).rightJustified(places, u'0').left(shown);
    return (negative ? QStringLiteral("-") : QString()) + whole + u'.' + fraction;
}

int pdfPageCount(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    // Every page object of the file: "/Type /Page" not followed by "s".
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    // Latin-1 maps each byte to one character, so binary streams pass through the conversion
    // unharmed. The search sees the bytes as stored, so page objects have to lie uncompressed in
    // the file. The lookahead bars any letter, which also keeps out names like /PageLabels.
    return int(QString::fromLatin1(bytes).count(page));
}

} // namespace karvo::hostapp::books
