#pragma once
// Report layout files.
//
// A layout is an XML document. Lengths are millimetres (decimal point), font
// sizes points; booleans "true"/"false"; every element and band may carry a
// name (the name handlers use). Unknown tags and attributes are errors.
//
//   <report name="RB_Geral" pipeline="BDE_Geral" title="Entradas por ..."
//           beforePrint="RB_GeralBeforePrint" afterPrint="...">
//                                                        title: the document title of its
//                                                        PDF and the name of its fiscal book
//     <page paper="A4" orientation="portrait"            (paper: A4, Letter, Legal, or
//           top="6.35" bottom="6.35" left="6.35" right="6.35"/>   width/height in mm)
//     <font family="Arial" size="8"/>                   default font of the elements
//     <title      name=".." height="10" .../>          printed once, on page 1 below the page header
//     <pageHeader name="ppHeaderBand_Geral" height="30" beforePrint="ppHeaderBand_GeralBeforePrint"> ... </pageHeader>
//     <group name="ppGroup1" field="UF" keepTogether="true">   outermost group first
//       <groupHeader name=".." height="0"/>           zero height: takes no room
//       <groupFooter name=".." height="5"> ... </groupFooter>
//     </group>
//     <detail     name="ppDetailBand1" height="4"> ... </detail>
//     <summary    name="ppSummaryBand1" height="20" dynamic="true"> ... </summary>
//     <pageFooter name=".." height="8"> ... </pageFooter>
//   </report>
//
// Band attributes: name, height, visible, dynamic (hidden elements give their
// rows back, so the height follows the content), beforePrint, afterPrint; a
// title or groupHeader also reprint (printed again below the page header of
// every further page its report or group runs onto, e.g. a list's captions).
//
// Elements (inside a band), common attributes: name, left, top, width, height,
// visible. Text elements also take: font (family), size, bold, italic,
// color ("#rrggbb"), align (left | right | center), autoSize, wordWrap, stretch.
//
//   <label caption="Empresa:" .../>
//   <dbText pipeline="Q_Empresa" field="RAZAO_SOCIAL" format="#,0.00;-#,0.00" .../>
//            (no pipeline: the report's own; format: a number format for numbers,
//             a date format such as "dd/mm/yyyy" for dates)
//   <dbCalc field="VALOR_TOTAL" calc="sum|count" resetGroup="ppGroup1" format="..." .../>
//            (no resetGroup: reset when its report or sub-report starts)
//   <systemVariable kind="pageNo|pageNoDesc|pageSetDesc|pageCount|printDate|printTime|printDateTime"
//                   format="dd/mm/yyyy hh:nn:ss" text="Página %1" .../>
//            (text: %1 the page number, %2 the page count; defaults "Page %1",
//             "Page %1 of %2")
//   <memo caption="line 1&#10;line 2" .../>  or  <memo pipeline=".." field=".." .../>
//            (word wrap and stretch on unless set otherwise; the text may also be
//             the element's content)
//   <line orientation="horizontal|vertical" weight="thin|thick" penWidth="0.3"
//         stretchWithBand="true" color=".." .../>
//            (horizontal: along the top edge of the frame; vertical: along the left edge)
//   <shape weight="thin|thick" penWidth=".." fill="#rrggbb" color=".." .../>   framed box
//   <image source=":/path.png" .../>   stretched to the frame; usually set from code
//   <subReport name="ppSubReport1" pipeline="Q_Divergencias" left=".." top=".."
//              width=".." height=".." beforePrint=".." afterPrint="..">
//     <font .../> <title/> <group/> <detail/> <summary/>   as in a report
//   </subReport>

#include <QByteArray>
#include <QString>

namespace karvo::report {

class Report;

// Fills an empty report from a layout; throws karvo::Exception
// ("<source>:<line>: <problem>") on a malformed layout.
void readLayout(Report &report, const QByteArray &xml, const QString &source);

} // namespace karvo::report
