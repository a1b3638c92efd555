#pragma once
// Design texts and layout of the rate-by-CFOP window (TF_AliquotaCFOPEntradaSaida).
//
// Resources under ":/reports/aliquota_cfop/":
//   queries  q_empresa (company check), q_relatorio (the report's rows)  (.sql)
//   layout   rb_aliquota (ppReport1)                                      (.xml)
//
// Q_Relatorio lists, for entries (book date) and exits (issue date) of the
// companies under key 1 of KARVO.CLAUSULA_IN, one line per register, CFOP,
// ICMS rate and inner value total, its amounts rounded to 2 decimals, next to
// the unrounded sums of its CFOP within its register (SUBTOTAL_...) and of
// its register (TOTAL_...), in register, CFOP and rate order. Parameters:
// DATA_INICIAL, DATA_FINAL (dates) and UF (text; null for every state). Each
// branch ends its conditions with the placeholder "/*FILTRO*/", which a run
// replaces by the CFOP filter (cfopFilterSql).

#include <QString>
#include <QStringList>

namespace karvo::aliquotacfop {

// The design text of a query as lines ("q_empresa", "q_relatorio"). Throws
// karvo::Exception for an unknown name.
QStringList designSql(const QString &name);

// Resource path of a layout ("rb_aliquota"). Throws karvo::Exception for an
// unknown name.
QString layoutPath(const QString &name);

// The placeholder of the CFOP filter in Q_Relatorio.
inline const QString kFiltroPlaceholder = QStringLiteral("/*FILTRO*/");

// The CFOP box's text read as a list of codes. The text is split at commas and
// every entry, trimmed, must be a whole number; the numbers are written back
// joined by commas ("5102, 01102" -> "5102,1102"). A text that is blank after
// trimming gives an empty list and no error.
struct CfopList {
    QString codes;        // "5102,1102"; empty: every CFOP
    QString error;        // not empty: the entry that was refused, described for the user
    bool ok() const { return error.isEmpty(); }
};
CfopList parseCfopList(const QString &text);

// The text that replaces the placeholder for a list of codes from
// parseCfopList: "AND TRUNC(N.CFOP) IN (5102,1102)".
QString cfopFilterSql(const QString &codes);

} // namespace karvo::aliquotacfop
