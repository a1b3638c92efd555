#pragma once
// A small host database for the by-state queries: reference rows (companies,
// states, cities, properties, categories, natures, suppliers, clients) made
// once, and helpers that write the notes of one case and read a query's rows
// back as text.
//
// Reference rows:
//   companies 1 (PR, IMPRIME_IMPOSTO_LIVROS 0), 2 (SP, no parameters row),
//   3 (no state), 4 (not staged); 7 and 123 (permitted, for the company check)
//   entry categories 1 plain, 2 prints returns (D = 1), 3 not in the fiscal
//   book, 4 exempts the accounting value
//   order categories 1 plain, 2 complement, 3 not in the fiscal book
//   suppliers 100 (SC), 101 (no state); clients 200 (RS), 201 (MG)
//   entry properties 10 (postal code in PR), 11 (no postal code), 12 (city in
//   XX, a state missing from KARVO_MAT.ESTADO)
//   cooperative properties 30 (GO), 31 (MT), 32 (GO), 33 (no state)

#include "hostdb/hostdbfixture.h"
#include "reports/detalhamento_uf/bystatedesign.h"

#include <QDate>
#include <QSet>
#include <QSqlRecord>

namespace bystatetest {

using Doc = QVariantMap;
using Docs = QList<QVariantMap>;

// An entry tax line. Keys are columns of KARVO_FIS.NOTA_ENTRADA_ITEM_ICMS (the
// base table of the entry view); "_trib" lists the tax types of the note's
// KARVO_MAT.TRIBUTACAO_ENTRADA rows ("1" by default, "" for none, "1,1" for
// two ICMS records).
inline Doc entrada(int nota, const Doc &over = {})
{
    Doc d{{"_t", "E"}, {"SEQUENCIAL_NOTA", nota}};
    for (auto it = over.begin(); it != over.end(); ++it)
        d.insert(it.key(), it.value());
    return d;
}

// An exit tax line of KARVO_FIS.NOTA_SAIDA_ITEM_ICMS; "_trib" lists the
// note's KARVO_FIS.TRIBUTACAO_SAIDA rows as "type:nature" ("null:5102" for a
// row without a tax type; default: one ICMS row of the note's CFOP).
inline Doc saida(int nota, const Doc &over = {})
{
    Doc d{{"_t", "S"}, {"SEQUENCIAL_NOTA", nota}};
    for (auto it = over.begin(); it != over.end(); ++it)
        d.insert(it.key(), it.value());
    return d;
}

// A point-of-sale sale on a cooperative property that produced exit note `nota`.
inline Doc vendaPdv(int venda, int propriedade, int nota)
{
    return Doc{{"_t", "VP"}, {"ID_VENDA_PDV", venda}, {"ID_PROPRIEDADE_RURAL", propriedade}, {"SEQUENCIAL_NOTA", nota}};
}

class Fixture {
public:
    Fixture()
    {
        QVERIFY(m_dir.isValid());
        m_path = hostdbtest::createDb(m_dir);
        m_session = std::make_unique<hostdbtest::Session>(m_path, QStringLiteral("bystate"));
        // A throw-away file: no need to wait for the disk on every insert.
        QSqlQuery(m_session->db()).exec(QStringLiteral("PRAGMA synchronous = OFF"));
        QSqlQuery(m_session->db()).exec(QStringLiteral("PRAGMA journal_mode = MEMORY"));
    }

    hostdbtest::Session &session() { return *m_session; }
    // The database's file, or its address on the server.
    const QString &path() const { return m_path; }

    void insert(const QString &table, const QVariantMap &values)
    {
        QStringList cols, marks;
        karvo::sql::Params params;
        for (auto it = values.begin(); it != values.end(); ++it) {
            cols << it.key();
            marks << QLatin1Char(':') + it.key();
            params.insert(it.key(), it.value());
        }
        m_session->exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(u','), marks.join(u',')),
                        params);
    }

    void createReferenceRows()
    {
        const QVariant null;
        // KARVO.CONFIG_KARVO has its one row from the database's creation.
        const QList<QVariantList> empresas = {
            {1, "Alfa Cereais", "PR", "11.111.111/0001-11", "101.111"},
            {2, "Beta Insumos", "SP", "22.222.222/0001-22", "202.222"},
            {3, "Gama Sem Estado", null, null, null},
            {4, "Delta Fora", "PR", null, null},
            {7, "Casa da Ação", "RS", "77.777.777/0001-77", "707.777"},
            {123, "Centena", "MG", null, null},
        };
        for (const auto &e : empresas)
            insert("KARVO_FIS.EMPRESA", {{"CODIGO_EMPRESA", e[0]}, {"RAZAO_SOCIAL", e[1]}, {"UF", e[2]},
                                         {"CGC", e[3]}, {"INSCRICAO_ESTADUAL", e[4]}});
        for (int code : {1, 2, 7, 123})
            insert("KARVO.USUARIO_EMPRESA", {{"CODIGO_EMPRESA", code}});
        insert("KARVO_PEC.PARAMETROS", {{"CODIGO_EMPRESA", 1}, {"IMPRIME_IMPOSTO_LIVROS", 0}});
        insert("KARVO_PEC.PARAMETROS", {{"CODIGO_EMPRESA", 3}, {"IMPRIME_IMPOSTO_LIVROS", 1}});

        int region = 1;
        for (const char *uf : {"PR", "SP", "SC", "RS", "MG", "GO", "MT"})
            insert("KARVO_MAT.ESTADO", {{"UF", uf}, {"NOME", uf}, {"CODIGO_REGIAO_UF", region++}});
        insert("KARVO_FIN.CIDADE", {{"ID_CIDADE", 1}, {"NOME", "Curitiba"}, {"UF", "PR"}});
        insert("KARVO_FIN.CIDADE", {{"ID_CIDADE", 3}, {"NOME", "Longe"}, {"UF", "XX"}});
        insert("KARVO_FIN.CEP", {{"CEP", "80000000"}, {"CODIGO_CIDADE", 1}});
        insert("KARVO_FIN.CEP", {{"CEP", "99000000"}, {"CODIGO_CIDADE", 3}});
        insert("KARVO_PEC.PROPRIEDADE_RURAL", {{"ID_PROPRIEDADE_RURAL", 10}, {"NOME", "Sitio PR"}, {"CEP", "80000000"}});
        insert("KARVO_PEC.PROPRIEDADE_RURAL", {{"ID_PROPRIEDADE_RURAL", 11}, {"NOME", "Sem CEP"}});
        insert("KARVO_PEC.PROPRIEDADE_RURAL", {{"ID_PROPRIEDADE_RURAL", 12}, {"NOME", "Sitio XX"}, {"CEP", "99000000"}});
        insert("KARVO_COOP.PROPRIEDADE_RURAL", {{"ID_PROPRIEDADE_RURAL", 30}, {"NOME", "Fazenda GO"}, {"UF", "GO"}});
        insert("KARVO_COOP.PROPRIEDADE_RURAL", {{"ID_PROPRIEDADE_RURAL", 31}, {"NOME", "Fazenda MT"}, {"UF", "MT"}});
        insert("KARVO_COOP.PROPRIEDADE_RURAL", {{"ID_PROPRIEDADE_RURAL", 32}, {"NOME", "Outra GO"}, {"UF", "GO"}});
        insert("KARVO_COOP.PROPRIEDADE_RURAL", {{"ID_PROPRIEDADE_RURAL", 33}, {"NOME", "Sem UF"}});

        insert("KARVO_MAT.CATEGORIA_NOTA_ENTRADA", {{"SEQUENCIAL_CATEGORIA_ENTRADA", 1}, {"DESCRICAO", "Compra"}});
        insert("KARVO_MAT.CATEGORIA_NOTA_ENTRADA", {{"SEQUENCIAL_CATEGORIA_ENTRADA", 2}, {"DESCRICAO", "Devolucao"},
                                                    {"IMPRIME_NOTA_DEVOLUCAO", 1}});
        insert("KARVO_MAT.CATEGORIA_NOTA_ENTRADA", {{"SEQUENCIAL_CATEGORIA_ENTRADA", 3}, {"DESCRICAO", "Fora do livro"},
                                                    {"LIVRO_FISCAL", 0}});
        insert("KARVO_MAT.CATEGORIA_NOTA_ENTRADA", {{"SEQUENCIAL_CATEGORIA_ENTRADA", 4}, {"DESCRICAO", "Isenta"},
                                                    {"ISENTA_VALOR_CONTABIL", 1}});
        insert("KARVO_VEN.CATEGORIA_PEDIDO", {{"SEQUENCIAL_CATEGORIA_PEDIDO", 1}, {"DESCRICAO", "Venda"}});
        insert("KARVO_VEN.CATEGORIA_PEDIDO", {{"SEQUENCIAL_CATEGORIA_PEDIDO", 2}, {"DESCRICAO", "Complemento"},
                                              {"NOTA_COMPLEMENTO", 1}});
        insert("KARVO_VEN.CATEGORIA_PEDIDO", {{"SEQUENCIAL_CATEGORIA_PEDIDO", 3}, {"DESCRICAO", "Fora do livro"},
                                              {"LIVRO_FISCAL", 0}});
        for (double cfop : {5102.0, 5102.1, 5102.05, 6102.0, 5124.0, 5125.0, 5925.0, 5927.0, 5602.0, 5602.1, 1602.0})
            insert("KARVO_MAT.NATUREZA_OPERACAO", {{"CODIGO_NATUREZA_OPERACAO", cfop}, {"NOME", QString::number(cfop)}});
        insert("KARVO_MAT.NATUREZA_OPERACAO", {{"CODIGO_NATUREZA_OPERACAO", 5949}, {"NOME", "Isenta"},
                                               {"ISENTA_VALOR_CONTABIL", 1}});

        insert("KARVO_MAT.FORNECEDOR", {{"CODIGO_FORNECEDOR", 100}, {"NOME", "Fornecedor SC"}, {"UF", "SC"}});
        insert("KARVO_MAT.FORNECEDOR", {{"CODIGO_FORNECEDOR", 101}, {"NOME", "Fornecedor sem UF"}});
        insert("KARVO_FIN.CLIENTE", {{"CODIGO_CLIENTE", 200}, {"NOME", "Cliente RS"}, {"UF", "RS"}});
        insert("KARVO_FIN.CLIENTE", {{"CODIGO_CLIENTE", 201}, {"NOME", "Cliente MG"}, {"UF", "MG"}});

        // The run's companies, staged on the report's own session.
        m_session->exec(QStringLiteral("DELETE FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1"));
        for (int code : {1, 2, 3})
            insert("KARVO.CLAUSULA_IN", {{"CHAVE", 1}, {"NUMERO", code}});
    }

    void clearNotes()
    {
        for (const char *t : {"KARVO_FIS.NOTA_ENTRADA_ITEM_ICMS", "KARVO_MAT.TRIBUTACAO_ENTRADA",
                              "KARVO_FIS.NOTA_SAIDA_ITEM_ICMS", "KARVO_FIS.TRIBUTACAO_SAIDA",
                              "KARVO_FIN.VENDA_PDV", "KARVO_FIN.VENDA_PDV_NOTA"})
            m_session->exec(QStringLiteral("DELETE FROM %1").arg(QLatin1String(t)));
    }

    // Writes the documents of one case. Unnamed columns take the defaults below.
    void insertDocs(const Docs &docs)
    {
        QSet<int> taxed;
        QHash<int, int> items;
        for (const Doc &doc : docs) {
            const QString kind = doc.value("_t").toString();
            if (kind == QLatin1String("VP")) {
                insert("KARVO_FIN.VENDA_PDV", {{"ID_VENDA_PDV", doc["ID_VENDA_PDV"]}, {"CODIGO_EMPRESA", 1},
                                               {"ID_PROPRIEDADE_RURAL", doc["ID_PROPRIEDADE_RURAL"]}});
                insert("KARVO_FIN.VENDA_PDV_NOTA", {{"ID_VENDA_PDV", doc["ID_VENDA_PDV"]},
                                                    {"SEQUENCIAL_NOTA_SAIDA", doc["SEQUENCIAL_NOTA"]}});
                continue;
            }
            const bool entry = kind == QLatin1String("E");
            const int nota = doc["SEQUENCIAL_NOTA"].toInt();
            QVariantMap row = entry ? entryDefaults() : exitDefaults();
            row["SEQUENCIAL_ITEM"] = ++items[nota * (entry ? 1 : -1)];
            for (auto it = doc.begin(); it != doc.end(); ++it)
                if (!it.key().startsWith(u'_'))
                    row[it.key()] = it.value();
            insert(entry ? "KARVO_FIS.NOTA_ENTRADA_ITEM_ICMS" : "KARVO_FIS.NOTA_SAIDA_ITEM_ICMS", row);

            const int key = nota * (entry ? 1 : -1);
            if (taxed.contains(key))
                continue;
            taxed.insert(key);
            const QString trib = doc.contains("_trib") ? doc["_trib"].toString()
                                 : entry              ? QStringLiteral("1")
                                                      : QStringLiteral("1:") + row["CFOP"].toString();
            for (const QString &t : trib.split(u',', Qt::SkipEmptyParts)) {
                if (entry) {
                    insert("KARVO_MAT.TRIBUTACAO_ENTRADA", {{"SEQUENCIAL_NOTA_ENTRADA", nota},
                                                            {"CODIGO_TIPO_IMPOSTO", t.toInt()}});
                } else {
                    const QStringList parts = t.split(u':');
                    insert("KARVO_FIS.TRIBUTACAO_SAIDA",
                           {{"SEQUENCIAL_NOTA_SAIDA", nota},
                            {"CODIGO_TIPO_IMPOSTO", parts[0] == QLatin1String("null") ? QVariant() : QVariant(parts[0].toInt())},
                            {"CODIGO_NATUREZA_OPERACAO", parts[1].toDouble()}});
                }
            }
        }
    }

    // Runs a design query with the period bound; the rows as text (see rowsText).
    QStringList run(const QString &name, const QDate &from = QDate(2025, 1, 1), const QDate &to = QDate(2025, 1, 31))
    {
        QSqlQuery q = m_session->exec(karvo::bystate::designSql(name).join(u'\n'),
                                      {{"DATA_INICIAL", from}, {"DATA_FINAL", to}});
        return rowsText(q);
    }

    static QString cell(const QVariant &v)
    {
        if (v.isNull())
            return QStringLiteral("-");
        if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) {
            QString s = QString::number(v.toDouble(), 'f', 6);
            while (s.endsWith(u'0'))
                s.chop(1);
            if (s.endsWith(u'.'))
                s.chop(1);
            return s == QLatin1String("-0") ? QStringLiteral("0") : s;
        }
        // The embedded engine gives dates as stored text, the server as dates.
        if (v.typeId() == QMetaType::QDateTime)
            return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        return v.toString();
    }

    // Every row as its cells joined by '|' (null "-", numbers without trailing zeros).
    static QStringList rowsText(QSqlQuery &q)
    {
        QStringList rows;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << cell(q.value(i));
            rows << cells.join(u'|');
        }
        karvo::sql::OracleEngine::checkFetch(q);
        return rows;
    }

    static QStringList columns(QSqlQuery &q)
    {
        QStringList names;
        for (int i = 0; i < q.record().count(); ++i)
            names << q.record().fieldName(i).toUpper();
        return names;
    }

private:
    // Entry defaults: company 1 (L = 0), plain category, origin "N", ICMS and
    // IPI taxation type 1, supplier 100 (SC). Every amount the queries round
    // lies exactly half-way at the place it is rounded to, so that only half
    // away from zero on the decimal digits gives the expected figures: the
    // ICMS is half a cent (12.385 rounds to 12.39 where it is rounded to 2
    // decimals), the others half a unit of the fourth decimal (100.12345 ->
    // 100.1235, 20.44445 -> 20.4445, 30.66665 -> 30.6667, 4.11105 -> 4.1111,
    // 5.22225 -> 5.2223, 6.33365 -> 6.3337). Half to even, or rounding the
    // binary double (20.44445 is stored as 20.444449999...), ends lower.
    static QVariantMap entryDefaults()
    {
        return {{"CODIGO_EMPRESA", 1}, {"DATA_SAIDA_ENTRADA", "2025-01-15 00:00:00"},
                {"DATA_EMISSAO", "2025-01-10 00:00:00"}, {"CFOP", 1102},
                {"VALOR_CONTABIL", 1000}, {"VALOR_TOTAL", 1000},
                {"TIPO_TRIBUTACAO_ICMS", 1}, {"TIPO_TRIBUTACAO_IPI", 1}, {"ORIGEM_NOTA_ENTRADA", "N"},
                {"BASE_CALCULO_ICMS", 100.12345}, {"VALOR_ICMS", 12.385}, {"VALOR_ICMS_ISENTAS", 20.44445},
                {"VALOR_ICMS_OUTRAS", 30.66665}, {"VALOR_COMBATE_POBREZA", 4.11105}, {"VALOR_ICMS_ST", 5.22225},
                {"VLR_IPI_ITEM", 6.33365}, {"UF", "PR"}, {"SEQUENCIAL_CATEGORIA_ENTRADA", 1},
                {"SITUACAO_NOTA_ENTRADA", "N"}, {"CODIGO_FORNECEDOR", 100}};
    }

    // Exit defaults: company 1, plain order category, ICMS type 1, client 200
    // (RS), note state PR.
    static QVariantMap exitDefaults()
    {
        return {{"CODIGO_EMPRESA", 1}, {"DATA_EMISSAO", "2025-01-15 00:00:00"}, {"CFOP", 5102},
                {"VALOR_CONTABIL", 1000}, {"VALOR_TOTAL", 1000}, {"CODIGO_TIPO_TRIBUTACAO_ICMS", 1},
                {"BASE_CALCULO_ICMS", 100}, {"VALOR_ICMS", 12}, {"VALOR_ICMS_ISENTAS", 20},
                {"VALOR_ICMS_OUTRAS", 30}, {"VLR_IPI_ITEM", 6}, {"UF", "PR"},
                {"SEQUENCIAL_CATEGORIA_PEDIDO", 1}, {"SITUACAO_NOTA_SAIDA", "N"}, {"CODIGO_CLIENTE", 200}};
    }

    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<hostdbtest::Session> m_session;
};

} // namespace bystatetest
