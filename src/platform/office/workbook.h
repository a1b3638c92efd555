#pragma once
// The workbook writer: worksheets of typed cells kept in memory and saved as an
// Excel 2007 workbook (.xlsx) with libxlsxwriter.
//
// A Workbook starts with one empty worksheet ("Planilha1"); worksheets can be
// added (appended, named "PlanilhaN" unless named), renamed and cleared, and
// the whole workbook saved any number of times. Cells are text or numbers;
// dates and date-times are numbers (days since 30/12/1899, the day's fraction
// for the time) with a date format, as spreadsheets keep them. Rows and columns
// count from 0.
//
// save() writes beside the target and replaces it only once the workbook is
// complete (StagedFile): a failed save leaves no half-written file and an
// earlier file as it was.

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace karvo::office {

// Number formats of date cells.
inline const QString kDateFormat = QStringLiteral("dd/mm/yyyy");
inline const QString kDateTimeFormat = QStringLiteral("dd/mm/yyyy hh:mm:ss");

struct CellStyle {
    QString numberFormat;   // empty: General
    bool bold = false;
    bool operator==(const CellStyle &other) const = default;
};

struct Cell {
    enum class Kind { Text, Number };
    Kind kind = Kind::Text;
    QString text;
    double number = 0;
    CellStyle style;
};

// The serial number of a date-time (days since 30/12/1899); an invalid
// date-time is 0.
double dateTimeSerial(const QDateTime &value);

class Worksheet {
public:
    explicit Worksheet(const QString &name) : m_name(name) {}

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }

    // Removes every cell, column setting and frozen pane.
    void clear();

    void writeText(int row, int column, const QString &text, const CellStyle &style = {});
    void writeNumber(int row, int column, double value, const CellStyle &style = {});
    // A date cell: "dd/mm/yyyy", or "dd/mm/yyyy hh:mm:ss" when the time is not
    // midnight (unless the style names a format).
    void writeDateTime(int row, int column, const QDateTime &value, const CellStyle &style = {});

    const Cell *cell(int row, int column) const;
    int cellCount() const { return int(m_cells.size()); }

    // The column list: an entry per column that was given a width or style.
    static constexpr double kDefaultWidth = 8.43;
    void addColumn(int column);
    bool hasColumn(int column) const { return m_columns.contains(column); }
    double columnWidth(int column) const;   // kDefaultWidth unless set
    void setColumnWidth(int column, double width);

    // Rows above `row` and columns left of `column` stay in view.
    void freezePanes(int row, int column);
    std::pair<int, int> frozenPanes() const { return m_frozen; }

private:
    friend class Workbook;
    struct Column {
        double width = -1;   // < 0: default
    };
    QString m_name;
    std::map<std::pair<int, int>, Cell> m_cells;
    QMap<int, Column> m_columns;
    std::pair<int, int> m_frozen{0, 0};
};

class Workbook {
public:
    Workbook();
    ~Workbook();

    // The file name the workbook was last given (set by its user; save() takes
    // its own path).
    QString fileName;

    int sheetCount() const { return int(m_sheets.size()); }
    Worksheet &sheet(int index);
    QStringList sheetNames() const;
    // Appends a worksheet; without a name it gets the first free "PlanilhaN".
    Worksheet &addSheet(const QString &name = QString());

    // Writes the workbook to `path` as .xlsx. Throws karvo::Exception when it
    // cannot be written (invalid or duplicate worksheet names, a cell out of
    // the sheet's range, a text too long, the file) and leaves no file behind.
    void save(const QString &path) const;

private:
    std::vector<std::unique_ptr<Worksheet>> m_sheets;
};

// A valid worksheet name for `wanted`, unique (without regard to case) among
// `taken`: characters not allowed in a name become '_', at most 31 characters,
// a numbered suffix when needed.
QString uniqueSheetName(const QString &wanted, const QStringList &taken);

} // namespace karvo::office
