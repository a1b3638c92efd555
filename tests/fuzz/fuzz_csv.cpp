// The CSV reader of `import`: the byte check, the records, and every field
// read as each kind of column.

#include "hostdb/csvreader.h"

#include <cstdint>

using namespace karvo::hostdb;
using namespace karvo::hostdb::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const qsizetype start = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    if (firstInvalidUtf8(bytes, start) >= 0)
        return 0; // refused before any record is read
    CsvReader reader(QString::fromUtf8(bytes.mid(start)), QStringLiteral("fuzz.csv"));
    try {
        Record record;
        while (reader.next(record))
            for (const QString &field : record.fields)
                for (Kind kind : {Kind::Integer, Kind::Number, Kind::Date, Kind::Text, Kind::Blob}) {
                    try {
                        convert(field, kind);
                    } catch (const QString &) {
                        // the value does not fit the kind
                    }
                }
    } catch (const CsvImportError &) {
        // a malformed record
    }
    return 0;
}
