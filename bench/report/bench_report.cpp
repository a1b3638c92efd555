// Pages per second of the report engine (production + PDF) against a plain
// QPdfWriter loop that draws the same text items, measured in the same run.
//
//   bench_report [rows [output-dir]]   (default 5000 rows; PDFs kept in output-dir)

#include "../common/rawpdf.h"

#include "platform/report/report.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>

using namespace karvo::report;

namespace {

QByteArray layout()
{
    const char *fields[] = {"VALOR_TOTAL", "TRIBUTADAS", "ICMS", "ISENTAS", "OUTRAS", "IPI", "SUBSTITUICAO"};
    QString detail, footer, summary;
    for (int i = 0; i < 7; ++i) {
        // Columns start 22 apart and are 21 wide, leaving a gap of 1: they begin at 40, 62 and so
        // on to 172, and the last ends at 193, inside the 197 of the page's printable width.
        const double left = 40 + i * 22;
        detail += QString("<dbText left='%1' top='0' width='21' height='4' field='%2' format='#,0.00;-#,0.00' align='right'/>")
                      .arg(left).arg(fields[i]);
        footer += QString("<dbCalc left='%1' top='0' width='21' height='4' field='%2' resetGroup='ppGroupUF' "
                          "format='#,0.00;-#,0.00' align='right' bold='true'/>").arg(left).arg(fields[i]);
        summary += QString("<dbCalc left='%1' top='0' width='21' height='4' field='%2' format='#,0.00;-#,0.00' "
                           "align='right' bold='true'/>").arg(left).arg(fields[i]);
    }
    // The pieces go in through named marks and replace(), not arg(), because the footer's text
    // holds a "%1" of its own that must reach the report unchanged; arg() would fill it in here.
    return QString(R"(<report name="RB_Bench" pipeline="rows">
  <page paper="A4" top="6.35" bottom="6.35" left="6.35" right="6.35"/>
  <font family="Arial" size="8"/>
  <pageHeader name="header" height="14">
    <label left="0" top="0" width="197" height="6" size="12" bold="true" align="center" caption="Entradas por Unidade da Federação"/>
    <label left="0" top="7" width="30" height="4" caption="Empresa:"/>
    <label left="30" top="7" width="100" height="4" caption="( 07) EMPRESA DE DEMONSTRAÇÃO"/>
    <line left="0" top="12" width="197" height="0"/>
  </pageHeader>
  <group name="ppGroupUF" field="UF" keepTogether="true">
    <groupFooter height="5"><label left="0" top="0" width="30" height="4" caption="SubTotal" bold="true"/>@FOOTER@</groupFooter>
  </group>
  <detail name="detail" height="4.5">
    <dbText left="0" top="0" width="10" height="4" field="UF"/>
    <dbText left="12" top="0" width="20" height="4" field="CFOP"/>@DETAIL@
  </detail>
  <summary height="6"><label left="0" top="1" width="30" height="4" caption="Total" bold="true"/>@SUMMARY@</summary>
  <pageFooter height="5"><systemVariable left="0" top="0" width="197" height="4" kind="pageNoDesc" text="Página %1" align="right"/></pageFooter>
</report>)").replace("@DETAIL@", detail).replace("@FOOTER@", footer).replace("@SUMMARY@", summary).toUtf8();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // atoi gives 0 for text that is no number, and the lower bound turns that into one row.
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 5000;
    QTemporaryDir tmp;
    // Without a second argument the PDFs go to the temporary folder, which is removed when `tmp`
    // goes out of scope.
    const QDir dir(argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.path());

    // The report is given the address of `data`, so `data` is declared before it and outlives it.
    MemoryPipeline data({"UF", "CFOP", "VALOR_TOTAL", "TRIBUTADAS", "ICMS", "ISENTAS", "OUTRAS", "IPI", "SUBSTITUICAO"});
    static const char *ufs[] = {"AC", "BA", "GO", "MG", "PR", "RS", "SC", "SP"};
    for (int i = 0; i < rows; ++i) {
        // The index grows with i, so the rows come sorted by state, as the group on UF needs to
        // print one footer per state. With 5000 rows each state gets 625: row 624 gives 4992 /
        // 5000 = 0, row 625 gives 1. The CFOP runs from 1100 to 1999 and starts over.
        QVariantList row{QString(ufs[(i * 8) / rows]), 1100 + i % 900};
        for (int c = 0; c < 7; ++c)
            row << (i * 37 % 100000) / 7.0 + c;
        data.addRow(row);
    }

    auto report = Report::fromXml(layout(), "bench");
    report->setPipeline("rows", &data);
    report->setDeviceType("PDFFile");
    report->setTextFileName(dir.filePath("engine.pdf"));
    report->generate();   // warm-up (fonts, caches)

    // The clock starts after the warm-up, so the time of print() is free of what a first run alone
    // has to load.
    QElapsedTimer t;
    t.start();
    report->print();
    const double engineMs = t.nsecsElapsed() / 1e6;
    const int pages = report->pageCount();

    // Baseline: the same text items drawn straight onto a PDF writer.
    const double plainMs = benchpdf::drawTextsRaw(report->pages(), dir.filePath("plain.pdf"));

    std::printf("rows %d, pages %d\n", rows, pages);
    std::printf("engine (production + PDF): %9.1f ms  %8.1f pages/s\n", engineMs, pages / (engineMs / 1000));
    std::printf("plain QPdfWriter loop:     %9.1f ms  %8.1f pages/s\n", plainMs, pages / (plainMs / 1000));
    // Above 1 the engine takes longer than the plain loop; both times cover the same pages, so it
    // is also the ratio of their speeds turned over.
    std::printf("ratio engine/plain time:   %9.2f\n", engineMs / plainMs);
    return 0;
}
