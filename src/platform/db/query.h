#pragma once
// A query on a database component named by its alias.
//
// The statement is a list of text lines; any change to it closes the query and
// re-reads its parameters (names after a colon in the text, outside string
// literals, quoted names and comments; a name used several times is one
// parameter; ":1" is a name). Parameter values survive a change of the text
// for the names that are still there. Open() runs the statement and reads every
// row into memory, so that counting and moving through the rows never go back
// to the database.

#include "platform/db/engine/oracleengine.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

class QSqlQuery;

namespace karvo {

class Database;
class Query;

// The name of the host's database component, which every window's queries name.
inline const QString kDataBase = QStringLiteral("Data_Base");

enum class FieldType { Unknown, String, Integer, Float, DateTime, Blob };

// One named parameter of a query's statement.
class Param {
public:
    explicit Param(const QString &name) : m_name(name) {}

    QString name() const { return m_name; }        // upper-case, without the colon
    FieldType dataType() const { return m_type; }  // Unknown until a value is set
    // QString, qlonglong, double, QDate or QDateTime as set; null when cleared.
    QVariant value() const { return m_value; }
    bool isNull() const { return m_value.isNull(); }

    void setAsString(const QString &value);
    void setAsInteger(qint64 value);
    void setAsFloat(double value);
    void setAsDate(const QDate &value);             // bound as midnight of that day
    void setAsDateTime(const QDateTime &value);
    // Takes the type from the variant (text, integer, float, date, date-time);
    // a null variant makes the parameter null.
    void setValue(const QVariant &value);
    void clear();                                   // null, type kept

private:
    QString m_name;
    FieldType m_type = FieldType::Unknown;
    QVariant m_value;
};

// One column of an open query; reads the query's current row.
class Field {
public:
    Field(Query *query, int index, const QString &name, FieldType type)
        : m_query(query), m_index(index), m_name(name), m_displayLabel(name), m_type(type) {}

    QString fieldName() const { return m_name; }
    int index() const { return m_index; }
    FieldType dataType() const { return m_type; }

    QString displayLabel() const { return m_displayLabel; }
    void setDisplayLabel(const QString &label);
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);

    // Value of the current row (null when the query has no rows). Dates are
    // QDateTime; numbers qint64 or double; texts QString; blobs QByteArray.
    QVariant asVariant() const;
    bool isNull() const { return asVariant().isNull(); }
    // Texts as stored; integers in decimal; floats with '.' and up to 15
    // significant digits; date-times as "YYYY-MM-DD HH:MM:SS"; null as "".
    QString asString() const;
    // Floats are rounded; texts must hold a number (karvo::Exception otherwise);
    // null is 0.
    qint64 asInteger() const;
    double asFloat() const;
    // Texts in "YYYY-MM-DD HH:MM:SS" or "YYYY-MM-DD" are converted; null gives
    // an invalid QDateTime.
    QDateTime asDateTime() const;
    QByteArray asBytes() const;

    // The text asString() gives for a stored value.
    static QString textOf(const QVariant &value);

private:
    Query *m_query;
    int m_index;
    QString m_name;
    QString m_displayLabel;
    FieldType m_type;
    bool m_visible = true;
};

class Query : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(Query &)>;

    explicit Query(QObject *parent = nullptr);
    explicit Query(const QString &databaseName, QObject *parent = nullptr);
    ~Query() override;

    // Alias of the database component, resolved when the query runs.
    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString &alias);   // closes the query

    // --- statement (every change closes the query) ---
    QStringList sql() const { return m_sql; }
    void setSql(const QStringList &lines);
    // Splits at line breaks (CR LF, LF or CR).
    void setSqlText(const QString &text);
    // The statement of a window definition: the UTF-8 text of a file or Qt
    // resource (":/..."), as setSqlText. Throws karvo::Exception when it
    // cannot be read.
    void setSqlFromFile(const QString &path);
    QString sqlText() const { return m_sql.join(QLatin1Char('\n')); }
    int sqlLineCount() const { return int(m_sql.size()); }
    QString sqlLine(int index) const;
    void setSqlLine(int index, const QString &text);
    void insertSqlLine(int index, const QString &text);   // index == count appends
    void removeSqlLine(int index);
    void addSqlLine(const QString &text);
    void clearSql();

    // --- parameters ---
    int paramCount() const;
    Param &param(int index);
    QStringList paramNames() const;
    // Name with or without the colon, any case. Throws EDatabaseError
    // "Parameter 'NAME' not found" when the statement has no such parameter.
    Param &paramByName(const QString &name);
    Param *findParam(const QString &name);

    // --- running ---
    // Runs the statement and reads all of its rows; nothing happens when the
    // query is open already. The database component logs in first when it is
    // neither connected nor attached. Throws EDatabaseError.
    void open();
    void close();
    bool isActive() const { return m_active; }
    void setActive(bool active) { active ? open() : close(); }
    // Runs a statement that returns no rows (DML, blocks). Returns the number
    // of rows changed when the driver knows it, otherwise -1.
    int execSql();
    int rowsAffected() const { return m_rowsAffected; }

    // Called at the end of every open(); an exception from it propagates to
    // the caller of open() and leaves the query open.
    void setAfterOpen(Handler handler) { m_afterOpen = std::move(handler); }

    // --- fields (require an open query) ---
    int fieldCount() const { return int(m_fields.size()); }
    QStringList fieldNames() const;
    Field &field(int index);
    // Without regard to case. Throws EDatabaseError "Field 'NAME' not found".
    Field &fieldByName(const QString &name);
    Field *findField(const QString &name);

    // --- rows (require an open query) ---
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    bool bof() const { return m_bof; }
    bool eof() const { return m_eof; }
    void first();
    void last();
    void next();
    void prior();
    // 0-based index of the current row; -1 when there is none.
    int currentRow() const { return m_row; }
    void setCurrentRow(int row);
    // 1-based like the platform; 0 when there is no row.
    int recNo() const { return m_row + 1; }
    void setRecNo(int recNo) { setCurrentRow(recNo - 1); }
    // Direct access to a stored value (row, column), for models and exports.
    const QVariant &value(int row, int column) const;

Q_SIGNALS:
    void opened();                    // rows read; emitted right before AfterOpen runs
    void closed();
    void fieldsChanged();             // display label or visibility changed
    void currentRowChanged(int row);

private:
    friend class Field;
    friend class Database;

    void changeSql(const std::function<void()> &change);
    void ensureParams() const;
    void requireActive() const;
    Database *resolveDatabase() const;
    sql::Params boundParams() const;
    const QVariant &currentValue(int column) const;
    void moveTo(int row, bool bof, bool eof);
    void readRows(QSqlQuery &result);

    QString m_databaseName;
    QStringList m_sql;
    // Re-read from the text on first use after a change.
    mutable std::vector<std::unique_ptr<Param>> m_params;
    mutable bool m_paramsDirty = false;
    Handler m_afterOpen;

    bool m_active = false;
    Database *m_openOn = nullptr;   // component this query is registered with
    std::vector<std::unique_ptr<Field>> m_fields;
    QVector<QVector<QVariant>> m_rows;
    int m_row = -1;
    bool m_bof = true;
    bool m_eof = true;
    int m_rowsAffected = -1;
};

} // namespace karvo
