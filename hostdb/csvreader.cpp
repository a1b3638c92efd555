/*
 * Decides what a declared column type holds, turns one raw CSV field into the value to bind for
 * it, and finds the first malformed byte of UTF-8 text. The byte check belongs before decoding,
 * because decoding replaces bad bytes and loses their position. The kind that kindOf finds for a
 * column picks the branch of convert for its fields. Nothing is remembered between calls, and
 * convert reports a misfit by throwing a QString, which the caller must catch and tie to a place
 * in the file.
 */
#include "hostdb/csvreader.h"

#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <cmath>

namespace karvo::hostdb::detail {

Kind kindOf(const QString &declType)
{
    const QString t = declType.toUpper();
    // The tests look for parts of the upper-cased type and the first hit wins, so a type holding
    // INT is Integer whatever else it holds. A type that matches nothing, an empty one included,
    // is Text.
    if (t.contains(QLatin1String("INT")))
        return Kind::Integer;
    if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME")))
        return Kind::Date;
    if (t.contains(QLatin1String("BLOB")) || t.contains(QLatin1String("BYTEA"))) // the server's type
        return Kind::Blob;
    if (t.contains(QLatin1String("NUM")) || t.contains(QLatin1String("REAL")) || t.contains(QLatin1String("DEC"))
        || t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("DOUB")))
        return Kind::Number;
    return Kind::Text;
}

qsizetype firstInvalidUtf8(const QByteArray &bytes, qsizetype start)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = start;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        unsigned lo = 0x80, hi = 0xBF; // allowed range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            if (c == 0xE0)
                lo = 0xA0;
            else if (c == 0xED)
                hi = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            if (c == 0xF0)
                lo = 0x90;
            else if (c == 0xF4)
                hi = 0x8F;
        } else {
            return i;
        }
        // The whole sequence must fit: with extra = 2 at i = 8 of n = 10 bytes, its last byte
        // would be at offset 10. A text cut off inside a character fails here, before p is read
        // past its end.
        if (i + extra >= n)
            return i;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char b = p[i + k];
            // The narrowed range applies to the second byte alone: ED A0 80 fails at A0, which is
            // above 9F, while later bytes may be anything from 80 to BF.
            if (k == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF))
                return i;
        }
        i += extra + 1;
    }
    return -1;
}

QVariant convert(const QString &raw, Kind kind)
{
    if (raw.isEmpty())
        return QVariant(); // Oracle's empty string is null
    // The host's texts end at a NUL; stored, it would cut what the reports show.
    if (raw.contains(QChar(u'\0')))
        throw QStringLiteral("the value holds a NUL character");
    const QString s = raw.trimmed();
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?$"));
    switch (kind) {
    case Kind::Text:
        return raw;
    case Kind::Integer: {
        if (!number.match(s).hasMatch())
            throw QStringLiteral("'%1' is not a number").arg(raw);
        bool ok = false;
        const qlonglong v = s.toLongLong(&ok);
        if (ok)
            return v;
        // Reached by numbers that toLongLong refuses, such as 1e3 or 5.0: 1e3 becomes 1000, while
        // 1.5 fails the comparison with its own whole part.
        const double d = s.toDouble(&ok);
        // Past +-2^63 a double no longer converts to a whole number.
        if (!ok || !std::isfinite(d) || std::abs(d) >= 9.2e18 || d != double(qlonglong(d)))
            throw QStringLiteral("'%1' is not a whole number in range").arg(raw);
        return qlonglong(d);
    }
    case Kind::Number: {
        if (!number.match(s).hasMatch())
            throw QStringLiteral("'%1' is not a number (the decimal separator is '.')").arg(raw);
        bool ok = false;
        const double d = s.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            throw QStringLiteral("'%1' is out of the range of numbers").arg(raw);
        return s; // the column's numeric affinity stores it as a number
    }
    case Kind::Date: {
        static const QRegularExpression date(QStringLiteral(
            "^(?:(\\d{1,2})/(\\d{1,2})/(\\d{4})|(\\d{4})-(\\d{2})-(\\d{2}))(?:[ T](\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));
        const QRegularExpressionMatch m = date.match(s);
        if (!m.hasMatch())
            throw QStringLiteral("'%1' is not a date (dd/mm/yyyy or yyyy-mm-dd, optionally with hh:mm:ss)").arg(raw);
        // Group 1 is filled by the dd/mm/yyyy form alone, so 05/03/2025 is built from groups 3, 2
        // and 1 and gives 2025-03-05.
        QDate d = m.capturedLength(1) ? QDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt())
                                      : QDate(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
        QTime t(0, 0, 0);
        if (m.capturedLength(7))
            t = QTime(m.captured(7).toInt(), m.captured(8).toInt(), m.capturedLength(9) ? m.captured(9).toInt() : 0);
        if (!d.isValid() || !t.isValid())
            throw QStringLiteral("'%1' is not a valid date").arg(raw);
        return d.toString(QStringLiteral("yyyy-MM-dd")) + u' ' + t.toString(QStringLiteral("HH:mm:ss"));
    }
    case Kind::Blob: {
        const auto r = QByteArray::fromBase64Encoding(s.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!r)
            throw QStringLiteral("'%1' is not base64 data").arg(raw.left(40));
        return *r;
    }
    }
    return raw;
}


} // namespace karvo::hostdb::detail
