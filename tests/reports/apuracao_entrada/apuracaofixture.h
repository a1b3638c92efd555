#pragma once
// Entry notes for the entries assessment register queries, on the by-state
// reference rows (reports/detalhamento_uf/bystatefixture.h: companies 1 with
// IMPRIME_IMPOSTO_LIVROS 0, 2 without a parameters row (read as 1) and 3
// staged under key 1, 4 not staged; entry categories 1 plain, 2 prints returns
// (IMPRIME_NOTA_DEVOLUCAO 1), 3 outside the fiscal book, 4 exempting the
// accounting value; property 10 in a PR city, 11 without a postal code, 12 in
// a city of a state missing from KARVO_MAT.ESTADO; clients 200 and 201).
//
// A note line's amounts are round numbers so that the expected rows can be
// worked out by hand:
//   accounting value 1000 (line and document), CFOP 1102, SC, company 1,
//   category 1, origin "N", ICMS and IPI regime 1, book date 15/01/2025;
//   ICMS: base 100, tax 12.345 (12.35 once rounded), exempt 20, other 30,
//         DIFAL 4, substitution 5, rate 12;
//   IPI:  base 200, tax 6.666 (6.67 once rounded), exempt 7, other 8, rate 5.
// "_te" lists the note's tax records (KARVO_MAT.TRIBUTACAO_ENTRADA) as
// "tax:regime" pairs; by default one ICMS record of the line's ICMS regime
// and one IPI record of regime 1.

#include "reports/detalhamento_uf/bystatefixture.h"

namespace apuracaotest {

using bystatetest::Doc;
using bystatetest::Docs;

inline Doc nota(int seq, const Doc &over = {})
{
    Doc d{{"_trib", ""},   // the by-state fixture writes no tax record; see insertNotes
          {"CODIGO_EMPRESA", 1}, {"DATA_SAIDA_ENTRADA", "2025-01-15 00:00:00"}, {"CFOP", 1102},
          {"DOCUMENTO", QString::number(1000 + seq)}, {"SERIE", "1"}, {"ESPECIE", "NF-e"},
          {"VALOR_CONTABIL", 1000}, {"VALOR_TOTAL", 1000}, {"TIPO_TRIBUTACAO_ICMS", 1}, {"TIPO_TRIBUTACAO_IPI", 1},
          {"ORIGEM_NOTA_ENTRADA", "N"}, {"BASE_CALCULO_ICMS", 100}, {"VALOR_ICMS", 12.345},
          {"VALOR_ICMS_ISENTAS", 20}, {"VALOR_ICMS_OUTRAS", 30}, {"VALOR_DIFAL", 4}, {"VALOR_ICMS_ST", 5},
          {"BASE_CALCULO_ICMS_ST", QVariant()}, {"VALOR_COMBATE_POBREZA", QVariant()},
          {"BASE_CALCULO_IPI", 200}, {"VLR_IPI_ITEM", 6.666}, {"VALOR_IPI_ISENTAS", 7}, {"VALOR_IPI_OUTRAS", 8},
          {"ALIQUOTA_ICMS", 12}, {"ALIQUOTA_IPI", 5}, {"UF", "SC"}, {"SEQUENCIAL_CATEGORIA_ENTRADA", 1},
          {"SITUACAO_NOTA_ENTRADA", "N"}, {"CODIGO_FORNECEDOR", 100}};
    for (auto it = over.begin(); it != over.end(); ++it)
        d.insert(it.key(), it.value());
    return bystatetest::entrada(seq, d);
}

// A line whose six register amounts are all 0 (its accounting value stays).
inline Doc notaZerada(int seq, const Doc &over = {})
{
    Doc d{{"BASE_CALCULO_ICMS", 0}, {"VALOR_ICMS", 0}, {"VALOR_ICMS_ISENTAS", 0}, {"VALOR_ICMS_OUTRAS", 0},
          {"VALOR_DIFAL", 0}, {"VALOR_ICMS_ST", 0}};
    for (auto it = over.begin(); it != over.end(); ++it)
        d.insert(it.key(), it.value());
    return nota(seq, d);
}

// Writes the notes and their tax records ("_te"); "_devolucao" marks a
// customer return (a KARVO_VEN.DEVOLUCAO_CLIENTE row for the note).
inline void insertNotes(bystatetest::Fixture &fx, const Docs &docs)
{
    fx.insertDocs(docs);
    QSet<int> done;
    for (const Doc &doc : docs) {
        const int seq = doc["SEQUENCIAL_NOTA"].toInt();
        if (done.contains(seq))
            continue;
        done.insert(seq);
        const QString te = doc.contains("_te") ? doc["_te"].toString()
                                               : QStringLiteral("1:%1,2:1").arg(doc["TIPO_TRIBUTACAO_ICMS"].toInt());
        for (const QString &pair : te.split(u',', Qt::SkipEmptyParts)) {
            const QStringList p = pair.split(u':');
            fx.insert("KARVO_MAT.TRIBUTACAO_ENTRADA",
                      {{"SEQUENCIAL_NOTA_ENTRADA", seq}, {"CODIGO_TIPO_IMPOSTO", p[0].toInt()},
                       {"CODIGO_TIPO_TRIBUTACAO", p.value(1) == QLatin1String("null") ? QVariant() : QVariant(p.value(1).toInt())}});
        }
        if (doc.contains("_devolucao"))
            fx.insert("KARVO_VEN.DEVOLUCAO_CLIENTE", {{"SEQUENCIAL_NOTA_ENTRADA", seq}, {"CODIGO_CLIENTE", doc["_devolucao"]}});
    }
}

inline void clearNotes(bystatetest::Fixture &fx)
{
    fx.clearNotes();
    fx.session().exec(QStringLiteral("DELETE FROM KARVO_VEN.DEVOLUCAO_CLIENTE"));
}

} // namespace apuracaotest
