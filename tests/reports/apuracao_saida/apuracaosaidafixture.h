#pragma once
// The exits assessment register on the by-state host database
// (reports/detalhamento_uf/bystatefixture.h): its reference rows, plus the
// nature 5102.2, a reference price table (KARVO.CONFIG_KARVO.TABELA_PAUTA = 1:
// product 1 at 10; product 2 priced on table 2 only) and exit notes with a
// default for every amount the register reads, each amount a different
// number so that an expected row shows where each figure comes from:
//
//   accounting value 1000 (document total 1000), ICMS regime 1, base 100,
//   ICMS 12, exempt 20, other 30, poverty fund 2, substitution 7, ICMS rate 12;
//   IPI regime 1, IPI base 200, IPI 10, IPI exempt 40, IPI other 50, IPI rate 5;
//   company 1, CFOP 5102, order category 1, state PR, issued 2025-01-15, left
//   2025-01-16, origin 'F', document = the note's number, series "1", "NF".

#include "reports/apuracao_saida/apuracaosaidadesign.h"
#include "reports/detalhamento_uf/bystatefixture.h"

namespace apuracaosaidatest {

using bystatetest::Doc;
using bystatetest::Docs;

// An exit line of note `nota` with the defaults above; `over` replaces them.
inline Doc nota(int nota, const Doc &over = {})
{
    Doc d{{"DATA_EMISSAO", "2025-01-15 00:00:00"}, {"DATA_SAIDA_ENTRADA", "2025-01-16 00:00:00"},
          {"CODIGO_TIPO_TRIBUTACAO_IPI", 1}, {"VALOR_COMBATE_POBREZA", 2}, {"VALOR_ICMS_ST", 7},
          {"BASE_CALCULO_IPI", 200}, {"VLR_IPI_ITEM", 10}, {"VALOR_IPI_ISENTAS", 40}, {"VALOR_IPI_OUTRAS", 50},
          {"ALIQUOTA_ICMS", 12}, {"ALIQUOTA_IPI", 5}, {"ORIGEM_NOTA_SAIDA", "F"},
          {"DOCUMENTO", QString::number(nota)}, {"SERIE", "1"}, {"ESPECIE", "NF"}};
    for (auto it = over.begin(); it != over.end(); ++it)
        d.insert(it.key(), it.value());
    return bystatetest::saida(nota, d);
}

// A line that carries only its accounting value (every tax amount 0).
inline Doc valor(int n, double contabil, const Doc &over = {})
{
    Doc d{{"VALOR_CONTABIL", contabil}, {"BASE_CALCULO_ICMS", 0}, {"VALOR_ICMS", 0}, {"VALOR_ICMS_ISENTAS", 0},
          {"VALOR_ICMS_OUTRAS", 0}, {"VALOR_COMBATE_POBREZA", 0}, {"VALOR_ICMS_ST", 0}, {"BASE_CALCULO_IPI", 0},
          {"VLR_IPI_ITEM", 0}, {"VALOR_IPI_ISENTAS", 0}, {"VALOR_IPI_OUTRAS", 0}};
    for (auto it = over.begin(); it != over.end(); ++it)
        d.insert(it.key(), it.value());
    return nota(n, d);
}

// An item of note `nota`: product and unit value.
inline Doc item(int nota, int produto, double unitario)
{
    return Doc{{"_t", "IT"}, {"SEQUENCIAL_NOTA_SAIDA", nota}, {"SEQUENCIAL_PRODUTO", produto}, {"VALOR_UNITARIO", unitario}};
}

// The reference rows the exits register needs besides the by-state ones.
inline void addReferenceRows(bystatetest::Fixture &fx)
{
    fx.insert("KARVO_MAT.NATUREZA_OPERACAO", {{"CODIGO_NATUREZA_OPERACAO", 5102.2}, {"NOME", "5102.2"}});
    fx.session().exec(QStringLiteral("UPDATE KARVO.CONFIG_KARVO SET TABELA_PAUTA = 1"));
    fx.insert("KARVO_VEN.ITEM_PRECO", {{"SEQUENCIAL_TABELA_PRECO", 1}, {"SEQUENCIAL_PRODUTO", 1}, {"PRECO", 10}});
    fx.insert("KARVO_VEN.ITEM_PRECO", {{"SEQUENCIAL_TABELA_PRECO", 2}, {"SEQUENCIAL_PRODUTO", 2}, {"PRECO", 99}});
}

// Removes every note, its tax records and items, and the point-of-sale sales.
inline void clearNotes(bystatetest::Fixture &fx)
{
    fx.clearNotes();
    fx.session().exec(QStringLiteral("DELETE FROM KARVO_VEN.ITEM_SAIDA_PRODUTO"));
}

// Writes notes (nota, valor), items (item) and point-of-sale sales (vendaPdv).
inline void insertAll(bystatetest::Fixture &fx, const Docs &docs)
{
    Docs lines;
    for (const Doc &d : docs) {
        if (d.value("_t") == QLatin1String("IT")) {
            Doc row = d;
            row.remove("_t");
            fx.insert("KARVO_VEN.ITEM_SAIDA_PRODUTO", row);
        } else {
            lines << d;
        }
    }
    fx.insertDocs(lines);
}

// Runs a query's design text (the category condition spliced in when not
// empty) and returns the named columns of each row joined by '|' (null "-",
// numbers without trailing zeros, dates as yyyy-MM-dd).
inline QStringList run(bystatetest::Fixture &fx, const QString &query, const QStringList &columns,
                       const karvo::sql::Params &params, const QString &categoryCondition = QString())
{
    QString sql = karvo::apuracaosaida::designSql(query).join(u'\n');
    if (!categoryCondition.isEmpty())
        sql.replace(QStringLiteral("/*FILTRO_CATEGORIA*/"), categoryCondition);
    QSqlQuery q = fx.session().exec(sql, params);
    QStringList rows;
    while (q.next()) {
        QStringList cells;
        for (const QString &c : columns) {
            const int i = q.record().indexOf(c);
            if (i < 0)
                return {QStringLiteral("no column ") + c};
            QString text = bystatetest::Fixture::cell(q.value(i));
            if (text.endsWith(QLatin1String(" 00:00:00")))
                text.chop(9);
            cells << text;
        }
        rows << cells.join(u'|');
    }
    karvo::sql::OracleEngine::checkFetch(q);
    return rows;
}

} // namespace apuracaosaidatest
