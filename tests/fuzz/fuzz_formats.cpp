// Number and date formats: the layouts' display formats and the dialect's
// format models (TO_CHAR, TO_DATE), with any model and any value.
//
// Input: the format model, a NUL byte, then the value as text; the first 8
// bytes of the value also serve as a raw double (infinities, NaN, denormals).

#include "platform/app/exception.h"
#include "platform/app/formats.h"
#include "platform/db/engine/runtime/sqlite/decimal.h"
#include "platform/db/engine/runtime/sqlite/oracleformat.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <cstring>

using namespace karvo::sql::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype nul = input.indexOf('\0');
    const QString format = QString::fromUtf8(nul < 0 ? input : input.left(nul));
    const QByteArray valueBytes = nul < 0 ? QByteArray() : input.mid(nul + 1);
    const QString valueText = QString::fromUtf8(valueBytes);

    double raw = 0;
    if (valueBytes.size() >= qsizetype(sizeof raw))
        std::memcpy(&raw, valueBytes.constData(), sizeof raw);
    bool ok = false;
    const double parsed = valueText.toDouble(&ok);

    try {
        for (double v : {raw, parsed, 0.0, -0.5})
            karvo::formatFloat(format, v);
        double number = 0;
        karvo::tryStrToFloat(valueText, number);
        QDate date;
        karvo::tryStrToDate(valueText, date);
        QDateTime moment;
        if (karvo::tryStrToDateTime(valueText, moment))
            karvo::formatDateTime(format, moment);
        karvo::formatDateTime(format, QDateTime(QDate(2025, 1, 31), QTime(13, 4, 5)));
    } catch (const karvo::Exception &) {
        // a refused format or value
    }

    QString out, error;
    Decimal d;
    if (Decimal::parse(valueBytes, d) || Decimal::fromDouble(raw, d))
        formatNumber(d, format, out, error);
    DateTime when;
    if (parseDate(valueText, format, when, error)) {
        formatDate(when, format, out, error);
        truncDate(when, format, false, when, error);
        truncDate(when, format, true, when, error);
    }
    if (DateTime::parseIso(valueBytes.constData(), int(valueBytes.size()), when))
        formatDate(when, format, out, error);
    return 0;
}
