/*
 * Keeps worksheets as sparse maps of cells and turns them into an .xlsx file only in save().
 * Writing methods just record values, so range, length and name errors surface at save time.
 * save() replays sheets, columns and cells into libxlsxwriter on a staged file, closes the writer
 * and then commits. The first failure is held until the writer is closed, and the staged file is
 * then dropped, leaving the target untouched.
 */
#include "platform/office/workbook.h"

#include "platform/app/exception.h"
#include "platform/app/language.h"
#include "platform/files/stagedfile.h"

#include <QFile>
#include <QRegularExpression>

#include <xlsxwriter.h>

#include <clocale>
#include <cmath>
#include <locale.h>
#include <optional>

namespace karvo::office {

namespace {

// Day 0 of the serial numbers. Counting from here gives 1 March 1900 the serial 61, as
// spreadsheets do.
const QDate kEpoch(1899, 12, 30);

// The most characters a cell's text may hold.
constexpr qsizetype kMaxCellText = 32767;

// libxlsxwriter writes numbers (values, column widths) with the C library's
// printf, which follows LC_NUMERIC: under a comma-decimal locale such as
// pt_BR.UTF-8 it would write "334207,14", which no spreadsheet reads. While it
// lives, this thread formats in the "C" locale; the process locale and other
// threads stay as they are (uselocale is per thread).
class CNumericLocale {
public:
    // newlocale may fail and return null; the thread's locale is then left alone and active()
    // reports false.
    CNumericLocale() : m_c(::newlocale(LC_ALL_MASK, "C", locale_t(nullptr)))
    {
        if (m_c)
            m_previous = ::uselocale(m_c);
    }
    ~CNumericLocale()
    {
        // The previous locale goes back first, because a locale must not be freed while the thread
        // still uses it.
        if (m_c) {
            ::uselocale(m_previous);
            ::freelocale(m_c);
        }
    }
    CNumericLocale(const CNumericLocale &) = delete;
    CNumericLocale &operator=(const CNumericLocale &) = delete;
    bool active() const { return m_c != locale_t(nullptr); }

private:
    locale_t m_c;
    locale_t m_previous = LC_GLOBAL_LOCALE;
};

[[noreturn]] void fail(const QString &path, const QString &what)
{
    throw Exception(ErrorKind::ReportOutput, QStringLiteral("Cannot write the workbook \"%1\": %2").arg(path, what), {path});
}

void check(lxw_error error, const QString &path, const QString &where)
{
    if (error != LXW_NO_ERROR)
        fail(path, where + QStringLiteral(": ") + QString::fromUtf8(lxw_strerror(error)));
}

QString cellName(const Worksheet &sheet, int row, int column)
{
    // Positions count from 0 inside the program and from 1 in messages, as the user sees them in a
    // spreadsheet.
    return QStringLiteral("worksheet \"%1\", row %2, column %3").arg(sheet.name()).arg(row + 1).arg(column + 1);
}

// The formats of one save, shared by the cells of equal style.
class Formats {
public:
    explicit Formats(lxw_workbook *book) : m_book(book) {}
    lxw_format *get(const CellStyle &style)
    {
        // A null format means the library's default, so plain cells add no format to the workbook.
        if (style == CellStyle())
            return nullptr;
        for (const auto &[known, format] : m_formats)
            if (known == style)
                return format;
        // The format belongs to the workbook and is freed with it, so these pointers must not be
        // used after workbook_close.
        lxw_format *format = workbook_add_format(m_book);
        if (style.bold)
            format_set_bold(format);
        if (!style.numberFormat.isEmpty())
            format_set_num_format(format, style.numberFormat.toUtf8().constData());
        m_formats.emplace_back(style, format);
        return format;
    }

private:
    lxw_workbook *m_book;
    std::vector<std::pair<CellStyle, lxw_format *>> m_formats;
};

} // namespace

double dateTimeSerial(const QDateTime &value)
{
    if (!value.isValid())
        return 0;
    // Whole days plus the fraction of the day: 1 January 1900 at 18:00 is 2 + 64800000 / 86400000
    // = 2.75.
    return double(kEpoch.daysTo(value.date())) + value.time().msecsSinceStartOfDay() / 86400000.0;
}

// --- Worksheet -----------------------------------------------------------------

void Worksheet::clear()
{
    m_cells.clear();
    m_columns.clear();
    m_frozen = {0, 0};
}

void Worksheet::writeText(int row, int column, const QString &text, const CellStyle &style)
{
    // Creates the cell or finds the existing one; a second write to the same position replaces
    // value, kind and style together.
    Cell &c = m_cells[{row, column}];
    c = Cell{Cell::Kind::Text, text, 0, style};
}

void Worksheet::writeNumber(int row, int column, double value, const CellStyle &style)
{
    Cell &c = m_cells[{row, column}];
    c = Cell{Cell::Kind::Number, QString(), value, style};
}

void Worksheet::writeDateTime(int row, int column, const QDateTime &value, const CellStyle &style)
{
    CellStyle dateStyle = style;
    // A format given by the caller wins. An invalid date-time gets the date format and, through
    // dateTimeSerial, the value 0.
    if (dateStyle.numberFormat.isEmpty())
        dateStyle.numberFormat = value.isValid() && value.time() != QTime(0, 0) ? kDateTimeFormat : kDateFormat;
    writeNumber(row, column, dateTimeSerial(value), dateStyle);
}

const Cell *Worksheet::cell(int row, int column) const
{
    const auto it = m_cells.find({row, column});
    return it == m_cells.end() ? nullptr : &it->second;
}

void Worksheet::addColumn(int column)
{
    // An existing entry is kept, so adding a column again does not lose a width already set.
    if (!m_columns.contains(column))
        m_columns.insert(column, Column());
}

double Worksheet::columnWidth(int column) const
{
    const auto it = m_columns.constFind(column);
    // A column without an entry and one with a negative width both report the default.
    return it == m_columns.cend() || it->width < 0 ? kDefaultWidth : it->width;
}

void Worksheet::setColumnWidth(int column, double width)
{
    m_columns[column].width = width;
}

void Worksheet::freezePanes(int row, int column)
{
    m_frozen = {row, column};
}

// --- Workbook ------------------------------------------------------------------

Workbook::Workbook()
{
    // Gives a new workbook its first sheet, so sheet(0) is valid from the start.
    addSheet();
}

Workbook::~Workbook() = default;

Worksheet &Workbook::sheet(int index)
{
    if (index < 0 || index >= sheetCount())
        throw Exception(ErrorKind::ProgramFault, QStringLiteral("The workbook has no worksheet %1.").arg(index));
    return *m_sheets[size_t(index)];
}

QStringList Workbook::sheetNames() const
{
    QStringList names;
    for (const auto &s : m_sheets)
        names << s->name();
    return names;
}

Worksheet &Workbook::addSheet(const QString &name)
{
    QString n = name;
    if (n.isEmpty()) {
        const QStringList taken = sheetNames();
        // The search starts one past the sheet count: with sheets "Planilha1" and "Planilha3" it
        // tries "Planilha3", finds it taken and settles on "Planilha4". Case is ignored because
        // worksheet names must differ by more than case.
        for (int i = sheetCount() + 1;; ++i) {
            n = QStringLiteral("Planilha%1").arg(i);
            if (!taken.contains(n, Qt::CaseInsensitive))
                break;
        }
    }
    // Each sheet is held by pointer, so references returned earlier stay valid when the vector
    // grows.
    m_sheets.push_back(std::make_unique<Worksheet>(n));
    return *m_sheets.back();
}

void Workbook::save(const QString &path) const
{
    // Must stay in force until workbook_close has returned, since the library formats the sheet's
    // numbers while closing too.
    const CNumericLocale cLocale;
    if (!cLocale.active())
        fail(path, QStringLiteral("the C locale cannot be made"));
    // Declared before the writer is opened, so any exception below removes the reserved file
    // through its destructor.
    StagedFile staged(path);
    lxw_workbook *book = workbook_new(QFile::encodeName(staged.path()).constData());
    if (!book)
        fail(path, QStringLiteral("the workbook cannot be created"));

    // Every way out closes the writer (which frees it) before the staged file goes.
    std::optional<Exception> error;
    try {
        Formats formats(book);
        for (const auto &sheetPtr : m_sheets) {
            const Worksheet &sheet = *sheetPtr;
            const QByteArray name = sheet.name().toUtf8();
            // Checked ahead of workbook_add_worksheet, which only returns null and would give no
            // reason for the refusal.
            const lxw_error nameError = workbook_validate_sheet_name(book, name.constData());
            if (nameError != LXW_NO_ERROR)
                fail(path, QStringLiteral("worksheet name \"%1\": %2")
                               .arg(sheet.name(), QString::fromUtf8(lxw_strerror(nameError))));
            lxw_worksheet *ws = workbook_add_worksheet(book, name.constData());
            if (!ws)
                fail(path, QStringLiteral("worksheet name \"%1\" is not accepted").arg(sheet.name()));
            for (auto it = sheet.m_columns.cbegin(); it != sheet.m_columns.cend(); ++it) {
                // A negative width marks a column that was listed without a width of its own.
                const double width = it->width < 0 ? LXW_DEF_COL_WIDTH : it->width;
                check(worksheet_set_column(ws, lxw_col_t(it.key()), lxw_col_t(it.key()), width, nullptr), path,
                      QStringLiteral("worksheet \"%1\", column %2").arg(sheet.name()).arg(it.key() + 1));
            }
            for (const auto &[position, cell] : sheet.m_cells) {
                const auto [row, column] = position;
                // Checked before the casts below: the library's row and column types are unsigned,
                // so a negative index would become a large one.
                if (row < 0 || column < 0)
                    fail(path, cellName(sheet, row, column) + QStringLiteral(": outside the worksheet"));
                lxw_format *format = formats.get(cell.style);
                lxw_error e;
                if (cell.kind == Cell::Kind::Number) {
                    // A value a spreadsheet cannot hold (NaN, infinity) leaves the cell empty.
                    e = std::isfinite(cell.number)
                            ? worksheet_write_number(ws, lxw_row_t(row), lxw_col_t(column), cell.number, format)
                            : worksheet_write_blank(ws, lxw_row_t(row), lxw_col_t(column), format);
                } else {
                    // Counts code points, so a character stored as a surrogate pair counts once.
                    // The limit is checked here to give the user a translated message with the
                    // exact position.
                    if (qsizetype length = cell.text.toUcs4().size(); length > kMaxCellText)
                        throw Exception(
                            sessionText("A planilha \"%1\" não pode ser gravada: a célula da linha %2, coluna %3 da "
                                        "folha \"%4\" tem %5 caracteres, e uma célula guarda no máximo 32.767.",
                                        "La hoja de cálculo \"%1\" no se puede grabar: la celda de la fila %2, "
                                        "columna %3 de la hoja \"%4\" tiene %5 caracteres, y una celda guarda como "
                                        "máximo 32.767.",
                                        "The workbook \"%1\" cannot be written: the cell in row %2, column %3 of "
                                        "the worksheet \"%4\" holds %5 characters; a cell holds at most 32,767.")
                                .arg(path, QString::number(row + 1), QString::number(column + 1), sheet.name(),
                                     QString::number(length)));
                    e = worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(column), cell.text.toUtf8().constData(),
                                               format);
                }
                // Reports what the library itself refuses, such as a row or column beyond the
                // format's limits.
                check(e, path, cellName(sheet, row, column));
            }
            if (sheet.m_frozen.first > 0 || sheet.m_frozen.second > 0)
                worksheet_freeze_panes(ws, lxw_row_t(sheet.m_frozen.first), lxw_col_t(sheet.m_frozen.second));
        }
    } catch (const Exception &e) {
        error = e;
    }
    // Runs after a failure too, because it frees the writer; the file it then produces is
    // discarded with the staged file.
    const lxw_error closeError = workbook_close(book);
    // The earlier error is the cause, so it takes precedence over whatever closing reported.
    if (error)
        throw *error;
    check(closeError, path, QStringLiteral("saving"));
    // Last step: the target is replaced only after the file has been completely written and closed
    // without error.
    staged.commit();
}

QString uniqueSheetName(const QString &wanted, const QStringList &taken)
{
    static const QRegularExpression invalid(QStringLiteral("[\\[\\]:*?/\\\\]"));
    QString base = wanted;
    base.replace(invalid, QStringLiteral("_"));
    // A worksheet name may not begin or end with an apostrophe; those inside it are kept.
    while (base.startsWith(u'\''))
        base.remove(0, 1);
    while (base.endsWith(u'\''))
        base.chop(1);
    if (base.isEmpty())
        base = QStringLiteral("Planilha");
    base = base.left(31);
    QString name = base;
    // Each try starts again from base, so suffixes do not pile up. For a taken 31-character name,
    // " (2)" takes 4 characters and the base is cut to 27, keeping the total at 31.
    for (int n = 2; taken.contains(name, Qt::CaseInsensitive); ++n) {
        const QString suffix = QStringLiteral(" (%1)").arg(n);
        name = base.left(31 - suffix.size()) + suffix;
    }
    return name;
}

} // namespace karvo::office
