#pragma once
// Design texts and layouts of the entries assessment register
// (TF_Rel_Apuracao_Icms), compiled in under ":/reports/apuracao_entrada/":
//
//   queries  q_empresa, q_categoria, q_geral, q_estado, q_aliquota,
//            q_total (the one text of the three total queries),
//            q_divergencias                                         (.sql)
//   layouts  rb_geral, rb_geralipi, rb_estado, rb_estadoipi,
//            rb_aliquota, rb_aliquotaipi, rb_vazio                  (.xml)
//
// Parameters: the register and total queries take DATA, DATAF, TIPO (1 ICMS,
// 2 IPI), CODIGO_NATUREZA_OPERACAO (0 all), SUB_NIVEL (1: the CFOP's
// whole-number part) and, the register queries, CATEGORIA; Q_Divergencias
// takes DATA_INICIAL, DATA_FINAL, CODIGO_NATUREZA_OPERACAO and SUB_NIVEL;
// Q_Empresa codigo_empresa. Every query but Q_Empresa and Q_Categoria reads
// the companies under key 1 of KARVO.CLAUSULA_IN. The register, total and
// divergence queries carry the placeholder "/*FILTRO_CATEGORIA*/" on a line of
// its own in each branch (an "AND N.SEQUENCIAL_CATEGORIA_ENTRADA IN (...)"
// goes there); Q_Categoria carries it after its FROM clause (a WHERE goes
// there).

#include <QString>

namespace karvo::apuracaoentrada {

// The resource folder of the entries register (for karvo::apuracao::designSql
// and layoutPath).
inline const QString kFolder = QStringLiteral("apuracao_entrada");

} // namespace karvo::apuracaoentrada
