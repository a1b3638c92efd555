/*
 * Runs one SQL statement and holds its whole result in memory, so the cursor and the typed reads
 * work on stored rows and need no open database cursor. Changes to the statement go through
 * changeSql(), which closes the result and marks the parameters as outdated; they are rebuilt from
 * the text when next needed. open() binds them, has the database run the statement and passes the
 * result to readRows(), which settles one type per column and converts values to it. A Field reads
 * its value from the cursor's row through currentValue(), and close() destroys the fields together
 * with the rows.
 */
#include "platform/db/query.h"

#include "platform/app/exception.h"
#include "platform/app/runclock.h"
#include "platform/db/database.h"
#include "platform/db/datetext.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cmath>

namespace karvo {

namespace {

// currentValue() and value() return references, so the NULL they give when there is no such cell
// has to outlive the call.
const QVariant &nullValue()
{
    static const QVariant null;
    return null;
}

bool isIntegerType(int typeId)
{
    // Bool counts as an integer here, so Param::setValue(true) stores 1.
    switch (typeId) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isFloatType(int typeId)
{
    return typeId == QMetaType::Double || typeId == QMetaType::Float;
}

FieldType typeFromMeta(int typeId)
{
    if (isIntegerType(typeId))
        return FieldType::Integer;
    if (isFloatType(typeId))
        return FieldType::Float;
    switch (typeId) {
    case QMetaType::QDateTime:
    case QMetaType::QDate:
        return FieldType::DateTime;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    default:
        return FieldType::String;
    }
}

QString normalizedParamName(const QString &name)
{
    // Lets callers write a parameter with or without its colon: " :id " and "id" both give "id".
    // Only one leading colon is removed.
    QString n = name.trimmed();
    if (n.startsWith(QLatin1Char(':')))
        n.remove(0, 1);
    return n;
}

[[noreturn]] void conversionError(const QString &text, const char *kind)
{
    throw Exception(ErrorKind::InvalidValue, QStringLiteral("'%1' is not a valid %2").arg(text, QLatin1String(kind)));
}

// The platform's date-time as a number: days since 1899-12-30, time as a fraction.
double dateTimeToNumber(const QDateTime &value)
{
    static const qint64 epoch = QDate(1899, 12, 30).toJulianDay();
    const double days = double(value.date().toJulianDay() - epoch);
    const double fraction = value.time().msecsSinceStartOfDay() / 86400000.0;
    // Before the epoch the time counts away from zero, so the whole part still names the day:
    // 1899-12-29 06:00 is day -1 with fraction 0.25 and gives -1.25, not -0.75. After it,
    // 1900-01-01 06:00 gives 2.25.
    return days >= 0 ? days + fraction : days - fraction;
}

} // namespace

// ---------------------------------------------------------------- Param

void Param::setAsString(const QString &value)
{
    m_type = FieldType::String;
    m_value = value;
}

void Param::setAsInteger(qint64 value)
{
    m_type = FieldType::Integer;
    m_value = QVariant::fromValue<qlonglong>(value);
}

void Param::setAsFloat(double value)
{
    m_type = FieldType::Float;
    m_value = value;
}

void Param::setAsDate(const QDate &value)
{
    m_type = FieldType::DateTime;
    // An invalid date becomes NULL, while the type stays DateTime.
    m_value = value.isValid() ? QVariant(value) : QVariant();
}

void Param::setAsDateTime(const QDateTime &value)
{
    m_type = FieldType::DateTime;
    m_value = value.date().isValid() ? QVariant(value) : QVariant();
}

void Param::setValue(const QVariant &value)
{
    // NULL removes the value but leaves the type of the parameter as it was; any other value sets
    // the type anew through the setter it is passed to.
    if (value.isNull()) {
        m_value = QVariant();
        return;
    }
    const int id = value.typeId();
    if (isIntegerType(id))
        setAsInteger(value.toLongLong());
    else if (isFloatType(id))
        setAsFloat(value.toDouble());
    else if (id == QMetaType::QDate)
        setAsDate(value.toDate());
    else if (id == QMetaType::QDateTime)
        setAsDateTime(value.toDateTime());
    else
        setAsString(value.toString());
}

void Param::clear()
{
    m_value = QVariant();
}

// ---------------------------------------------------------------- Field

void Field::setDisplayLabel(const QString &label)
{
    // Setting the same label again must not emit fieldsChanged(), so listeners react to real
    // changes only.
    if (label == m_displayLabel)
        return;
    m_displayLabel = label;
    Q_EMIT m_query->fieldsChanged();
}

void Field::setVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    Q_EMIT m_query->fieldsChanged();
}

QVariant Field::asVariant() const
{
    return m_query->currentValue(m_index);
}

QString Field::textOf(const QVariant &value)
{
    if (value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Fifteen significant digits hide the binary rounding of a double: 0.1 + 0.2 reads "0.3",
        // not "0.30000000000000004".
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDateTime:
        return storedDateText(value.toDateTime());
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

QString Field::asString() const
{
    return textOf(asVariant());
}

qint64 Field::asInteger() const
{
    const QVariant v = asVariant();
    if (v.isNull())
        return 0;
    const int id = v.typeId();
    if (isIntegerType(id))
        return v.toLongLong();
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. Text is stricter, as "2.5" in a
    // text column fails the conversion below and throws.
    if (isFloatType(id))
        return qint64(std::llround(v.toDouble()));
    if (id == QMetaType::QString) {
        bool ok = false;
        const qint64 n = v.toString().trimmed().toLongLong(&ok);
        if (!ok)
            conversionError(v.toString(), "integer value");
        return n;
    }
    throw Exception(ErrorKind::ProgramFault, QStringLiteral("Field '%1' cannot be read as an integer").arg(m_name));
}

double Field::asFloat() const
{
    const QVariant v = asVariant();
    if (v.isNull())
        return 0.0;
    const int id = v.typeId();
    if (isIntegerType(id) || isFloatType(id))
        return v.toDouble();
    if (id == QMetaType::QDateTime)
        return dateTimeToNumber(v.toDateTime());
    if (id == QMetaType::QString) {
        QString text = v.toString().trimmed();
        bool ok = false;
        double d = text.toDouble(&ok);
        // A single comma without any point is taken as the decimal sign, so "1,5" reads as 1.5 and
        // "1,234" as 1.234, not as a thousand. "1,234.5" has both signs and is refused.
        if (!ok && text.count(QLatin1Char(',')) == 1 && !text.contains(QLatin1Char('.')))
            d = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        if (!ok)
            conversionError(v.toString(), "floating point value");
        return d;
    }
    throw Exception(ErrorKind::ProgramFault, QStringLiteral("Field '%1' cannot be read as a number").arg(m_name));
}

QDateTime Field::asDateTime() const
{
    const QVariant v = asVariant();
    if (v.isNull())
        return QDateTime();
    switch (v.typeId()) {
    case QMetaType::QDateTime:
        return v.toDateTime();
    case QMetaType::QDate:
        return wallClockDateTime(v.toDate());
    case QMetaType::QString: {
        const QDateTime dt = parseStoredDate(v.toString().trimmed());
        if (!dt.isValid())
            conversionError(v.toString(), "date and time");
        return dt;
    }
    default:
        throw Exception(ErrorKind::ProgramFault, QStringLiteral("Field '%1' cannot be read as a date").arg(m_name));
    }
}

QByteArray Field::asBytes() const
{
    const QVariant v = asVariant();
    // Any value other than a byte array is given as the UTF-8 bytes of its text; NULL ends up as
    // an empty array.
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    return asString().toUtf8();
}

// ---------------------------------------------------------------- Query

Query::Query(QObject *parent)
    : QObject(parent)
{
}

Query::Query(const QString &databaseName, QObject *parent)
    : QObject(parent), m_databaseName(databaseName)
{
}

Query::~Query()
{
    // open() gave the database this object's address, so a query destroyed while open has to be
    // unregistered first.
    close();
}

void Query::setDatabaseName(const QString &alias)
{
    close();
    m_databaseName = alias;
}

// --- statement

void Query::changeSql(const std::function<void()> &change)
{
    // The rows and fields belong to the old text, so they go before it changes. The flag only
    // marks the parameters; several edits in a row cost one scan, made by ensureParams() on the
    // next use.
    close();
    change();
    m_paramsDirty = true;
}

void Query::setSql(const QStringList &lines)
{
    changeSql([&] { m_sql = lines; });
}

void Query::setSqlFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(ErrorKind::ProgramFault, QStringLiteral("Cannot read %1").arg(path));
    setSqlText(QString::fromUtf8(file.readAll()));
}

void Query::setSqlText(const QString &text)
{
    // "\r\n" has to come first in the pattern, otherwise a Windows line break would match as two
    // breaks and leave an empty line between any two lines.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(breaks);
    // A final line break ends the last line; it does not start a new one.
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    // Splitting an empty text gives one empty line, which the test above keeps because it asks for
    // more than one; no text must mean no lines.
    if (text.isEmpty())
        lines.clear();
    setSql(lines);
}

QString Query::sqlLine(int index) const
{
    if (index < 0 || index >= m_sql.size())
        throw Exception(ErrorKind::ProgramFault, QStringLiteral("List index out of bounds (%1)").arg(index));
    return m_sql.at(index);
}

void Query::setSqlLine(int index, const QString &text)
{
    // The index is checked before changeSql(), so a bad one throws with the open result and the
    // text untouched.
    if (index < 0 || index >= m_sql.size())
        throw Exception(ErrorKind::ProgramFault, QStringLiteral("List index out of bounds (%1)").arg(index));
    changeSql([&] { m_sql[index] = text; });
}

void Query::insertSqlLine(int index, const QString &text)
{
    // Unlike in the other line methods, an index equal to the number of lines is allowed and
    // appends.
    if (index < 0 || index > m_sql.size())
        throw Exception(ErrorKind::ProgramFault, QStringLiteral("List index out of bounds (%1)").arg(index));
    changeSql([&] { m_sql.insert(index, text); });
}

void Query::removeSqlLine(int index)
{
    if (index < 0 || index >= m_sql.size())
        throw Exception(ErrorKind::ProgramFault, QStringLiteral("List index out of bounds (%1)").arg(index));
    changeSql([&] { m_sql.removeAt(index); });
}

void Query::addSqlLine(const QString &text)
{
    changeSql([&] { m_sql.append(text); });
}

void Query::clearSql()
{
    changeSql([&] { m_sql.clear(); });
}

// --- parameters

void Query::ensureParams() const
{
    if (!m_paramsDirty)
        return;
    const QStringList names = sql::parameterNames(sqlText());
    std::vector<std::unique_ptr<Param>> next;
    next.reserve(names.size());
    for (const QString &name : names) {
        std::unique_ptr<Param> param;
        // A parameter that is still in the text keeps its value (and its object).
        for (auto &old : m_params) {
            // An entry whose object has already moved to the new list is null by now and must be
            // skipped. Names match without regard to case, so changing :id to :ID in the text
            // keeps the object, its value and its old spelling.
            if (old && old->name().compare(name, Qt::CaseInsensitive) == 0) {
                param = std::move(old);
                break;
            }
        }
        next.push_back(param ? std::move(param) : std::make_unique<Param>(name));
    }
    // Parameters whose names left the text are destroyed here, so a pointer or reference to one of
    // them must not be kept across a change of the statement.
    m_params = std::move(next);
    m_paramsDirty = false;
}

int Query::paramCount() const
{
    ensureParams();
    return int(m_params.size());
}

Param &Query::param(int index)
{
    ensureParams();
    if (index < 0 || index >= int(m_params.size()))
        throw Exception(ErrorKind::ProgramFault, QStringLiteral("List index out of bounds (%1)").arg(index));
    return *m_params[size_t(index)];
}

QStringList Query::paramNames() const
{
    ensureParams();
    QStringList names;
    for (const auto &p : m_params)
        names << p->name();
    return names;
}

Param *Query::findParam(const QString &name)
{
    ensureParams();
    const QString wanted = normalizedParamName(name);
    for (const auto &p : m_params) {
        if (p->name().compare(wanted, Qt::CaseInsensitive) == 0)
            return p.get();
    }
    return nullptr;
}

Param &Query::paramByName(const QString &name)
{
    if (Param *p = findParam(name))
        return *p;
    throw EDatabaseError(QStringLiteral("Parameter '%1' not found").arg(normalizedParamName(name)));
}

sql::Params Query::boundParams() const
{
    ensureParams();
    sql::Params values;
    for (const auto &p : m_params)
        values.insert(p->name(), p->value());
    return values;
}

// --- running

Database *Query::resolveDatabase() const
{
    Database *db = Database::byName(m_databaseName);
    if (!db)
        throw EDatabaseError(QStringLiteral("Unknown database alias '%1'").arg(m_databaseName));
    return db;
}

void Query::open()
{
    // An open query keeps its rows: parameter values set since then take effect only after close()
    // and another open().
    if (m_active)
        return;
    if (sqlText().trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("No SQL statement available"));
    Database *db = resolveDatabase();
    const sql::Params params = boundParams();
    try {
        // A query without a name (a helper's) goes by the start of its statement.
        RunPhase phase(RunClock::Phase::Query,
                       [this] { return objectName().isEmpty() ? sqlText().simplified().left(60) : objectName(); });
        QSqlQuery result = db->execute(sqlText(), params);
        readRows(result);
        phase.setCount(m_rows.size());
    } catch (Exception &failure) {
        failure.addComponent(objectName());
        throw;
    }

    // The query becomes active only after the run and the fetch have succeeded, so a failure above
    // leaves it closed. The state is complete before the signals go out, because their receivers
    // may read rows and fields at once.
    m_active = true;
    // Kept so that close() unregisters from the same database object without looking the alias up
    // again.
    m_openOn = db;
    db->registerQuery(this);
    // An empty result has no current row (-1) and stands at both ends at once, so a loop that runs
    // until the end is not entered.
    m_row = m_rows.isEmpty() ? -1 : 0;
    m_bof = true;
    m_eof = m_rows.isEmpty();
    Q_EMIT opened();
    Q_EMIT currentRowChanged(m_row);
    if (m_afterOpen)
        m_afterOpen(*this);
}

void Query::readRows(QSqlQuery &result)
{
    const QSqlRecord record = result.record();
    const int columns = int(record.count());
    // A statement without columns, such as an UPDATE, has already been given to the database when
    // this throws; execSql() is the call for those.
    if (columns == 0)
        throw EDatabaseError(QStringLiteral("The statement returned no result set"));

    QVector<QVector<QVariant>> rows;
    while (result.next()) {
        QVector<QVariant> row(columns);
        for (int c = 0; c < columns; ++c)
            row[c] = result.value(c);
        rows.append(std::move(row));
    }
    // A failure while stepping ends the rows like their end does.
    sql::OracleEngine::checkFetch(result);
    result.finish();

    // A column's type follows its values: SQLite's columns have no fixed type,
    // and dates arrive as text in the stored form.
    std::vector<std::unique_ptr<Field>> fields;
    fields.reserve(size_t(columns));
    for (int c = 0; c < columns; ++c) {
        // The flags record which kinds of values the column holds, NULLs left out. The strongest
        // kind wins below: bytes, then text, dates, floats, integers. So 1 and 2.5 make a Float
        // column, while 1 and "abc" make a String column.
        bool anyInteger = false, anyFloat = false, anyText = false, anyBlob = false;
        bool anyDate = false, allTextDates = true;
        for (const QVector<QVariant> &row : std::as_const(rows)) {
            const QVariant &v = row.at(c);
            if (v.isNull())
                continue;
            const int id = v.typeId();
            if (isIntegerType(id))
                anyInteger = true;
            else if (isFloatType(id))
                anyFloat = true;
            else if (id == QMetaType::QDateTime || id == QMetaType::QDate)
                anyDate = true;
            else if (id == QMetaType::QByteArray)
                anyBlob = true;
            else {
                anyText = true;
                // One text that is not a stored date settles the question, so later texts in the
                // column are not tested again.
                if (allTextDates && (id != QMetaType::QString || !isStoredDate(v.toString())))
                    allTextDates = false;
            }
        }
        // Text counts as dates only if each text is a stored date and no number stands beside
        // them. A column with nothing but NULLs, or a result without rows, falls through to the
        // type the driver reports.
        FieldType type;
        if (anyBlob)
            type = FieldType::Blob;
        else if (anyText)
            type = (allTextDates && !anyInteger && !anyFloat) ? FieldType::DateTime : FieldType::String;
        else if (anyDate)
            type = FieldType::DateTime;
        else if (anyFloat)
            type = FieldType::Float;
        else if (anyInteger)
            type = FieldType::Integer;
        else
            type = typeFromMeta(record.field(c).metaType().id());

        // Store each value in the column's type.
        if (type == FieldType::DateTime || type == FieldType::Float) {
            // A date column mostly repeats a few readings (a period's days, a
            // parameter on every row): each text is made a date once.
            QString lastText;
            QVariant lastDate;
            for (QVector<QVariant> &row : rows) {
                QVariant &v = row[c];
                if (v.isNull())
                    continue;
                if (type == FieldType::Float) {
                    v = v.toDouble();
                } else if (v.typeId() == QMetaType::QString) {
                    QString text = v.toString();
                    // An invalid lastDate means that no text has been parsed yet in this column.
                    // Only neighbouring repeats are saved: the texts A, A, B, A are parsed three
                    // times.
                    if (!lastDate.isValid() || text != lastText) {
                        lastDate = parseStoredDate(text);
                        lastText = std::move(text);
                    }
                    v = lastDate;
                } else if (v.typeId() == QMetaType::QDate) {
                    v = wallClockDateTime(v.toDate());
                }
            }
        }
        fields.push_back(std::make_unique<Field>(this, c, record.fieldName(c), type));
    }
    // The new rows and fields replace the members together, after the fetch check and the
    // conversions, so an error on the way leaves no half-read result.
    m_rows = std::move(rows);
    m_fields = std::move(fields);
}

void Query::close()
{
    if (!m_active)
        return;
    // The flag is cleared first, so a close() reached again from the calls or signal receivers
    // below returns at once.
    m_active = false;
    if (m_openOn)
        m_openOn->unregisterQuery(this);
    m_openOn = nullptr;
    // Labels and visibility go with the Field objects; the next open() builds new ones, and
    // pointers or references to the old ones must not be used after this.
    m_fields.clear();
    m_rows.clear();
    // clear() may keep the allocated room of a large result; squeeze() gives it back.
    m_rows.squeeze();
    m_row = -1;
    m_bof = m_eof = true;
    Q_EMIT closed();
}

int Query::execSql()
{
    if (sqlText().trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("No SQL statement available"));
    close();
    Database *db = resolveDatabase();
    try {
        QSqlQuery result = db->execute(sqlText(), boundParams());
        // Set only when the statement succeeds, so after a failure the member still holds the
        // earlier count. Qt reports -1 when the number is not known, and that is passed on.
        m_rowsAffected = result.numRowsAffected();
        result.finish();
    } catch (Exception &failure) {
        failure.addComponent(objectName());
        throw;
    }
    return m_rowsAffected;
}

// --- fields

void Query::requireActive() const
{
    if (!m_active)
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

QStringList Query::fieldNames() const
{
    QStringList names;
    for (const auto &f : m_fields)
        names << f->fieldName();
    return names;
}

Field &Query::field(int index)
{
    requireActive();
    if (index < 0 || index >= int(m_fields.size()))
        throw EDatabaseError(QStringLiteral("Field index out of range (%1)").arg(index));
    return *m_fields[size_t(index)];
}

Field *Query::findField(const QString &name)
{
    // A closed query has no fields, so this gives nullptr where fieldByName() throws. If two
    // columns share a name, the first one is found.
    for (const auto &f : m_fields) {
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0)
            return f.get();
    }
    return nullptr;
}

Field &Query::fieldByName(const QString &name)
{
    requireActive();
    if (Field *f = findField(name))
        return *f;
    throw EDatabaseError(QStringLiteral("Field '%1' not found").arg(name));
}

// --- rows

int Query::recordCount() const
{
    requireActive();
    return int(m_rows.size());
}

const QVariant &Query::currentValue(int column) const
{
    requireActive();
    // The query is open but has no rows: its fields read as NULL, which asInteger() turns into 0
    // and asString() into an empty text.
    if (m_row < 0)
        return nullValue();
    return m_rows.at(m_row).at(column);
}

const QVariant &Query::value(int row, int column) const
{
    // Reads any cell without moving the cursor. Unlike currentValue() it does not throw on a
    // closed query, since its rows are empty and the index test already gives NULL.
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= int(m_fields.size()))
        return nullValue();
    return m_rows.at(row).at(column);
}

void Query::moveTo(int row, bool bof, bool eof)
{
    // Both flags are set before the signal, so its receivers see the finished state. A move to the
    // row already current, such as last() on the last row, changes only the flags and emits
    // nothing.
    const bool moved = row != m_row;
    m_row = row;
    m_bof = bof;
    m_eof = eof;
    if (moved)
        Q_EMIT currentRowChanged(m_row);
}

void Query::first()
{
    requireActive();
    const bool empty = m_rows.isEmpty();
    moveTo(empty ? -1 : 0, true, empty);
}

void Query::last()
{
    requireActive();
    const bool empty = m_rows.isEmpty();
    // With no rows the size less one is -1, the same "no row" value that first() sets.
    moveTo(int(m_rows.size()) - 1, empty, true);
}

void Query::next()
{
    requireActive();
    // Arriving on the last row does not set the end flag; only one more step does. With two rows,
    // the first next() goes to row 1 and the second stays there and sets m_eof, so a loop until
    // the end handles both rows once.
    if (m_row + 1 < m_rows.size())
        moveTo(m_row + 1, false, false);
    else
        m_eof = true;   // stays on the last row, like the platform
}

void Query::prior()
{
    requireActive();
    // On the first row only m_bof is set. After next() has set m_eof on row 2 of rows 0 to 2,
    // prior() goes to row 1, not to row 2 again.
    if (m_row > 0)
        moveTo(m_row - 1, false, false);
    else
        m_bof = true;
}

void Query::setCurrentRow(int row)
{
    requireActive();
    // Rows count from 0 here but from 1 in the message: asking for row 5 of five rows reports
    // record number 6.
    if (row < 0 || row >= m_rows.size())
        throw EDatabaseError(QStringLiteral("Record number %1 out of range").arg(row + 1));
    // Both flags are cleared even when the row is the first or the last, so a following next() or
    // prior() is what finds the end.
    moveTo(row, false, false);
}

} // namespace karvo
