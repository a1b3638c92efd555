#pragma once
// The spreadsheet application that the report window base's exportar_excel
// drives: a list of open workbooks, each of worksheets with cells and column
// widths, saved as .xlsx. It stands in for a desktop spreadsheet program reached
// by automation and shows nothing; quit() closes every workbook unsaved.

#include "platform/office/workbook.h"

#include <memory>
#include <vector>

namespace karvo::office {

class SpreadsheetApplication {
public:
    int workbookCount() const { return int(m_workbooks.size()); }
    // A new workbook of one empty worksheet, appended to the open ones.
    Workbook &addWorkbook();
    // 1-based, as the spreadsheet program counts.
    Workbook &workbook(int index);
    // Saves workbook `index` (1-based) to `path`; see Workbook::save.
    void saveAs(int index, const QString &path);
    void quit();

private:
    std::vector<std::unique_ptr<Workbook>> m_workbooks;
};

} // namespace karvo::office
