/*
 * Turns the active queries behind a report's pipelines into a workbook with one sheet per query.
 * The pipelines are first reduced to a list of distinct queries, whose order becomes the sheet
 * order. Each sheet is then filled with number formats picked from the field name alone, through a
 * callback to reportNumberFormat. The file is saved only after the last sheet is filled.
 */
#include "reports/common/reportworkbook.h"

#include "errors/querypipeline.h"
#include "platform/app/exception.h"
#include "platform/app/language.h"
#include "platform/db/query.h"
#include "platform/office/querysheet.h"
#include "platform/office/workbook.h"
#include "platform/report/report.h"

namespace karvo::reports {

namespace {

// Beginnings of the names of the report queries' code columns (CFOP, company,
// note and series numbers, sequences, kinds).
const QStringList kCodePrefixes{QStringLiteral("CFOP"),       QStringLiteral("CODIGO"),    QStringLiteral("COD_"),
                                QStringLiteral("NUMERO"),     QStringLiteral("NR_"),       QStringLiteral("NOTA"),
                                QStringLiteral("SERIE"),      QStringLiteral("SEQUENCIAL"), QStringLiteral("ID_"),
                                QStringLiteral("TIPO"),       QStringLiteral("INSCRICAO"), QStringLiteral("CNPJ"),
                                QStringLiteral("CPF"),        QStringLiteral("CEP"),       QStringLiteral("LIVRO"),
                                QStringLiteral("FOLHA"),      QStringLiteral("EMPRESA"),   QStringLiteral("ANO"),
                                QStringLiteral("MES")};

} // namespace

QString reportNumberFormat(const QString &fieldName)
{
    // The prefixes are upper case, so the name is raised to match them whatever its case.
    const QString name = fieldName.toUpper();
    // Rates are tested before codes: COD_ALIQUOTA gets kRateFormat although it also begins with
    // COD_.
    if (name.startsWith(QLatin1String("ALIQ")) || name.contains(QLatin1String("ALIQUOTA"))
        || name.startsWith(QLatin1String("PERC")))
        return kRateFormat;
    // Matched whole, because the ID_ prefix does not cover a bare ID; IDADE passes both and ends
    // as an amount.
    if (name == QLatin1String("ID"))
        return QString();
    // No word boundary is required after a prefix, so a new entry also takes in every longer name
    // that begins with it.
    for (const QString &prefix : kCodePrefixes)
        if (name.startsWith(prefix))
            return QString();   // General: 5102, 5102.1, 12345, no separators
    return kAmountFormat;
}

QStringList writeReportWorkbook(report::Report &report, const QString &path)
{
    QList<Query *> queries;
    for (report::DataPipeline *pipeline : report.pipelines()) {
        // The cast yields null for a pipeline that does not stand on a query, and such pipelines
        // are skipped. Two pipelines on the same query give one sheet.
        const auto *onQuery = dynamic_cast<report::QueryPipeline *>(pipeline);
        Query *query = onQuery ? onQuery->query() : nullptr;
        if (query && query->isActive() && !queries.contains(query))
            queries << query;
    }
    if (queries.isEmpty())
        throw Exception(ErrorKind::ReportOutput,
                        sessionText("O relatório não imprimiu nenhuma consulta para gravar em \"%1\".",
                                    "El informe no imprimió ninguna consulta para grabar en \"%1\".",
                                    "The report printed no query to write to \"%1\".")
                            .arg(path));

    office::Workbook book;
    office::QuerySheetOptions options;
    options.nulls = office::QuerySheetOptions::Nulls::Blank;
    options.boldFrozenHeader = true;
    options.numberFormat = [](const Field &field) { return reportNumberFormat(field.fieldName()); };
    for (int i = 0; i < queries.size(); ++i) {
        Query *query = queries[i];
        // The report may stand on a row of a query it reads beside its own;
        // writing moves it, so it goes back there afterwards.
        const int row = query->currentRow();
        office::Worksheet &sheet = i == 0 ? book.sheet(0) : book.addSheet();
        // Query i goes to sheet i, so mid(0, i) holds just the names already given and leaves out
        // the current sheet's own.
        sheet.setName(office::uniqueSheetName(query->objectName(), book.sheetNames().mid(0, i)));
        office::writeQuerySheet(sheet, *query, options);
        if (row >= 0)
            query->setCurrentRow(row);
    }
    book.save(path);
    return book.sheetNames();
}

} // namespace karvo::reports
