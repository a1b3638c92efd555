#pragma once
// Design texts and layouts of the two by-state report windows
// (TF_Rel_Detalhamento_Entrada_UF and TF_Rel_Detalhamento_Saida_UF).
//
// Resources under ":/reports/detalhamento_uf/":
//   queries  entrada_q_empresa, entrada_q_geral, entrada_q_natureza,
//            saida_q_empresa,   saida_q_geral,   saida_q_natureza      (.sql)
//   layouts  entrada_rb_geral, entrada_rb_natureza,
//            saida_rb_geral,   saida_rb_natureza                       (.xml)
//
// Every query restricts its companies to the list under key 1 of
// KARVO.CLAUSULA_IN and takes the dates DATA_INICIAL and DATA_FINAL (the
// company check queries take codigo_empresa instead). The exits' Q_Geral
// keeps the placeholder "/*FILTRO_CATEGORIA*/" at the end of each branch's
// conditions.

#include <QString>
#include <QStringList>

namespace karvo::bystate {

// The design text of a query as lines, e.g. designSql("entrada_q_geral") for
// the entries window's Q_Geral. Throws karvo::Exception for an unknown name.
QStringList designSql(const QString &name);

// Resource path of a layout, e.g. layoutPath("saida_rb_natureza") ->
// ":/reports/detalhamento_uf/saida_rb_natureza.xml" (for Report::load).
// Throws karvo::Exception for an unknown name.
QString layoutPath(const QString &name);

} // namespace karvo::bystate
