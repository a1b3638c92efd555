/*
 * Keeps the list of open workbooks and translates the caller's 1-based indexes to positions in it.
 */
#include "platform/office/spreadsheetapp.h"

#include "platform/app/exception.h"

namespace karvo::office {

Workbook &SpreadsheetApplication::addWorkbook()
{
    // Held by pointer, so references handed out earlier survive growth of the vector.
    m_workbooks.push_back(std::make_unique<Workbook>());
    return *m_workbooks.back();
}

Workbook &SpreadsheetApplication::workbook(int index)
{
    if (index < 1 || index > workbookCount())
        throw Exception(ErrorKind::ProgramFault, QStringLiteral("There is no open workbook %1.").arg(index));
    return *m_workbooks[size_t(index - 1)];
}

void SpreadsheetApplication::saveAs(int index, const QString &path)
{
    Workbook &book = workbook(index);
    book.save(path);
    // Reached only when save() did not throw.
    book.fileName = path;
}

void SpreadsheetApplication::quit()
{
    m_workbooks.clear();
}

} // namespace karvo::office
