#pragma once
// Design texts of the exits assessment register (TF_Rel_Apuracao_Icms_Saida),
// resources under ":/reports/apuracao_saida/", one per query, named after the
// query in lower case: q_empresa, q_geral, q_total_geral, q_estado,
// q_total_estado, q_aliquota, q_total_aliquota, their IPI twins (q_geral_ipi
// ... q_total_aliquota_ipi) and q_divergencias.
//
// Parameters: DATA_INICIAL, DATA_FINAL (the period), CODIGO_NATUREZA_OPERACAO
// (the CFOP, 0 for all), SUB_NIVEL (1: match the CFOP's whole-number part) and,
// in q_divergencias only, TIPO (1 ICMS, 2 IPI); q_empresa takes codigo_empresa.
// Every register and total query restricts its companies to the list under
// key 1 of KARVO.CLAUSULA_IN and carries the placeholder "/*FILTRO_CATEGORIA*/"
// where the run splices its sales-order category condition on
// CP.SEQUENCIAL_CATEGORIA_PEDIDO. q_divergencias has no placeholder: the
// category list never restricts it.
//
// A period is written as a range on the date column ("N.DATA_SAIDA_ENTRADA >=
// :DATA_INICIAL AND N.DATA_SAIDA_ENTRADA < :DATA_FINAL + 1"): the same lines as
// TRUNC(N.DATA_SAIDA_ENTRADA) BETWEEN the two days, whatever their time of day,
// but a range the database can look up in its date index.

#include <QString>
#include <QStringList>

namespace karvo::apuracaosaida {

// The component names of the thirteen queries with a design text besides
// Q_Empresa, in the order above (Q_Geral, Q_Total_Geral, ..., Q_Divergencias).
QStringList queryNames();

// The design text of a query by its component name, e.g. designSql("Q_Geral_IPI").
// Throws karvo::Exception for an unknown name.
QStringList designSql(const QString &queryName);

} // namespace karvo::apuracaosaida
