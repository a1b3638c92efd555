// The queries of the entries assessment register on a small host database.
// Each row writes a few entry notes (apuracaofixture.h gives their round
// amounts) and states the rows a query must return, worked out by hand from
// the register's rules: the amount table by regime (T), origin (O), the
// company's "print the tax in the books" flag (L), the category's "print
// returns" flag (D) and the number of ICMS records (Q); the common conditions
// (tax record, CFOP, category, state of the document, period, companies); the
// state of a line by its rural property; the non-zero filters; the total and
// the divergence queries.

#include "apuracaofixture.h"

#include "common/servertest.h"
#include "reports/apuracao/apuracaowindow.h"
#include "reports/common/coveringplan.h"

#include <QRegularExpression>

#include <QtTest>

using namespace apuracaotest;

namespace {

// The folder handed to designSql, so every statement run here is the text taken from this
// register's own layouts rather than a copy kept in the test.
const QString kFolder = QStringLiteral("apuracao_entrada");
// An empty QVariant. Given as an override, it replaces the default value a column gets from nota()
// instead of leaving that default in place.
const QVariant null;

// Q_Geral: NATUREZA|CFOP|VALOR_TOTAL|BASE|IMPOSTO|ISENTAS|OUTRAS|DIFERENCA|SUBSTITUICAO|VALOR_TOTAL_GERAL
// One plain note, ICMS and IPI.
const QString kIcms = QStringLiteral("1000|100|12.35|20|30|4|5");
// The IPI columns of the same plain note: base 200, tax 6.666 rounded to 6.67, exempt 7 and other
// 8. DIFAL and substitution belong to ICMS, so the last two amounts are 0.
const QString kIpi = QStringLiteral("1000|200|6.67|7|8|0|0");
QString geral(const QString &cfop, const QString &amounts, const QString &total = QStringLiteral("1000"))
{
    // NATUREZA is the first two digits of the CFOP without its leading blank, so " 1102" gives
    // "11", while the CFOP column keeps the blank. The total is the sum over the whole result and
    // repeats on each line. Its default of 1000 therefore fits only a result made of one plain
    // note.
    return QStringLiteral("%1|%2|%3|%4").arg(cfop.trimmed().left(2), cfop, amounts, total);
}

// The run's parameters of one row.
struct Run {
    // 1 runs the ICMS branch of the queries and 2 the IPI branch.
    int tipo = 1;
    // 0 takes every CFOP. Any other value is matched exactly while subnivel is 0, and together
    // with its decimals when subnivel is 1: 1102 then also takes 1102.1 and 1102.2.
    double natureza = 0;
    double subnivel = 0;
    QString categorias;   // the numbers spliced into the placeholder, "" for none
};

} // namespace

// Lets QtTest store a Run in a data column and fetch it back. The macro has to stand at global
// scope, hence outside the unnamed namespace that holds the struct.
Q_DECLARE_METATYPE(Run)

class TestApuracaoEntradaQueries : public QObject {
    Q_OBJECT

    std::unique_ptr<bystatetest::Fixture> m_fx;

    // The values are streamed in the order of the columns that rows_data declares: query, docs,
    // run, expected. The arguments come in another order so that run can be last and default to
    // ICMS, every CFOP and no category list.
    static void row(const char *name, const QString &query, const Docs &docs, const QStringList &expected,
                    const Run &run = {})
    {
        QTest::newRow(name) << query << docs << run << expected;
    }

private Q_SLOTS:
    // The database and its reference rows are built once and shared by all data rows; only the
    // notes change from one row to the next.
    void initTestCase()
    {
        m_fx = std::make_unique<bystatetest::Fixture>();
        m_fx->createReferenceRows();
    }
    // QtTest calls this before each data row, so every row starts without notes and can number its
    // own from 1 again.
    void init() { clearNotes(*m_fx); }
    void cleanupTestCase() { m_fx.reset(); }

    void rows_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<Docs>("docs");
        QTest::addColumn<Run>("run");
        QTest::addColumn<QStringList>("expected");
        const Run ipi{2, 0, 0, {}};

        // --- amount rules of the register (Q_Geral), ICMS then IPI ---------------
        row("T1, O not F: every amount", "q_geral", {nota(1)}, {geral(" 1102", kIcms)});
        // Company 1 supplies L=0 and category 1 supplies D=0. The default tax records hold one
        // ICMS record, so Q=1. DIFAL and substitution stay at 4 and 5 whatever the origin.
        row("T1, O=F, L=0, D=0, Q=1: no base nor tax; exempt and other", "q_geral",
            {nota(1, {{"ORIGEM_NOTA_ENTRADA", "F"}})}, {geral(" 1102", "1000|0|0|20|30|4|5")});
        // Two ICMS records for the same note make Q=2, which takes the exempt 20 away and leaves
        // the other 30. The value stays 1000, so the second record does not double the line.
        row("T1, O=F, L=0, D=0, Q=2: no exempt either", "q_geral",
            {nota(1, {{"ORIGEM_NOTA_ENTRADA", "F"}, {"_te", "1:1,1:1,2:1"}})}, {geral(" 1102", "1000|0|0|0|30|4|5")});
        // Category 2 is the one with the returns flag, so it turns D to 1 while the company still
        // has L=0.
        row("T1, O=F, L=0, D=1: base, tax, exempt; no other", "q_geral",
            {nota(1, {{"ORIGEM_NOTA_ENTRADA", "F"}, {"SEQUENCIAL_CATEGORIA_ENTRADA", 2}})},
            {geral(" 1102", "1000|100|12.35|20|0|4|5")});
        row("T1, O=F, L missing (read as 1): base, tax, exempt; no other", "q_geral",
            {nota(1, {{"ORIGEM_NOTA_ENTRADA", "F"}, {"CODIGO_EMPRESA", 2}})}, {geral(" 1102", "1000|100|12.35|20|0|4|5")});
        // The default tax record follows the line's regime ("1:3,2:1"), so the note still passes
        // the tax record condition and only the amount rule changes.
        row("T3, O=F, L not 0: other by the T=3 rule", "q_geral",
            {nota(1, {{"ORIGEM_NOTA_ENTRADA", "F"}, {"CODIGO_EMPRESA", 2}, {"TIPO_TRIBUTACAO_ICMS", 3}})},
            {geral(" 1102", "1000|0|0|20|30|4|5")});
        row("T2, O not F: no base nor tax", "q_geral", {nota(1, {{"TIPO_TRIBUTACAO_ICMS", 2}})},
            {geral(" 1102", "1000|0|0|20|30|4|5")});
        // In SQL a comparison with null is neither true nor false, so "F" and "not F" both fail.
        // The four amounts that depend on the origin become 0, while value, DIFAL and substitution
        // remain.
        row("O null satisfies neither origin test", "q_geral", {nota(1, {{"ORIGEM_NOTA_ENTRADA", null}})},
            {geral(" 1102", "1000|0|0|0|0|4|5")});
        // Both documents carry number 1, so they are two lines of one note. Rounded per line,
        // 0.005 gives 0.01 twice and a sum of 0.02; summed first, the result would be 0.01.
        row("the tax is rounded per line before the sum", "q_geral",
            {nota(1, {{"VALOR_ICMS", 0.005}}), nota(1, {{"VALOR_ICMS", 0.005}})},
            {geral(" 1102", "2000|200|0.02|40|60|8|10", "2000")});
        // Only note 2 is returned, hence a total of 1000. Its regime is 4 on both the line and the
        // record, and it gets no base or tax. Note 1 drops out because its ICMS record has a null
        // regime.
        row("regime 4 with its record counts; a record without regime does not", "q_geral",
            {nota(1, {{"_te", "1:null,2:1"}}), nota(2, {{"TIPO_TRIBUTACAO_ICMS", 4}})},
            {geral(" 1102", "1000|0|0|20|30|4|5")});
        row("IPI: its own columns, no DIFAL nor substitution", "q_geral", {nota(1)}, {geral(" 1102", kIpi)}, ipi);
        row("IPI regime 2: no base nor tax", "q_geral", {nota(1, {{"TIPO_TRIBUTACAO_IPI", 2}})},
            {geral(" 1102", "1000|0|0|7|8|0|0")}, ipi);
        row("IPI, O=F, L=0, D=0, Q=1", "q_geral", {nota(1, {{"ORIGEM_NOTA_ENTRADA", "F"}})},
            {geral(" 1102", "1000|0|0|7|8|0|0")}, ipi);
        // The only record is of IPI with regime 9, which differs from the line's regime 1, and the
        // note is still listed. The ICMS branch asks for a record in the line's own regime, as the
        // C1 rows below show.
        row("IPI branch: any tax record of the note", "q_geral", {nota(1, {{"_te", "2:9"}})}, {geral(" 1102", kIpi)}, ipi);

        // --- common conditions --------------------------------------------------------
        row("C1: no tax record", "q_geral", {nota(1, {{"_te", ""}})}, {});
        row("C1: ICMS record of another regime", "q_geral", {nota(1, {{"_te", "1:2,2:1"}})}, {});
        row("C1: an IPI record only", "q_geral", {nota(1, {{"_te", "2:1"}})}, {});
        // One note for each CFOP, shared by the four rows that follow, so that their totals count
        // the CFOPs let through: 4000 for all, 3000 for 1102 with its sub-levels, 1000 for an
        // exact match.
        const Docs cfops{nota(1), nota(2, {{"CFOP", 1102.1}}), nota(3, {{"CFOP", 1102.2}}), nota(4, {{"CFOP", 1202}})};
        row("C2: nature 0 takes every CFOP; sub-levels on lines of their own", "q_geral", cfops,
            {geral(" 1102", kIcms, "4000"), geral(" 1102.1", kIcms, "4000"), geral(" 1102.2", kIcms, "4000"),
             geral(" 1202", kIcms, "4000")});
        row("C2: nature 1102, exact", "q_geral", cfops, {geral(" 1102", kIcms)}, Run{1, 1102, 0, {}});
        row("C2: nature 1102, sub-levels", "q_geral", cfops,
            {geral(" 1102", kIcms, "3000"), geral(" 1102.1", kIcms, "3000"), geral(" 1102.2", kIcms, "3000")},
            Run{1, 1102, 1, {}});
        row("C2: nature 1102.1, exact", "q_geral", cfops, {geral(" 1102.1", kIcms)}, Run{1, 1102.1, 0, {}});
        row("C3: category outside the book or exempting the value", "q_geral",
            {nota(1, {{"SEQUENCIAL_CATEGORIA_ENTRADA", 3}}), nota(2, {{"SEQUENCIAL_CATEGORIA_ENTRADA", 4}})}, {});
        // Note 1 is of category 1 and falls to the list. Note 2 has a VALOR_TOTAL of 7 but is
        // returned with 1000, which shows that the register takes its value from VALOR_CONTABIL.
        row("C3: the spliced category list", "q_geral",
            {nota(1), nota(2, {{"SEQUENCIAL_CATEGORIA_ENTRADA", 2}, {"VALOR_TOTAL", 7}})}, {geral(" 1102", kIcms)},
            Run{1, 0, 0, "2, 3"});
        // Situations C and R are left out. D stays in the register, and the one line of 1000 is
        // note 3.
        row("C4: states C and R", "q_geral",
            {nota(1, {{"SITUACAO_NOTA_ENTRADA", "C"}}), nota(2, {{"SITUACAO_NOTA_ENTRADA", "R"}}),
             nota(3, {{"SITUACAO_NOTA_ENTRADA", "D"}})},
            {geral(" 1102", kIcms)});
        // Notes 2 and 3, on the first and last day, are the ones summed: tax 2 x 12.35 = 24.7,
        // value 2000. The days just before and just after the period fall out.
        row("C5: the period, both days included", "q_geral",
            {nota(1, {{"DATA_SAIDA_ENTRADA", "2024-12-31 00:00:00"}}), nota(2, {{"DATA_SAIDA_ENTRADA", "2025-01-01 00:00:00"}}),
             nota(3, {{"DATA_SAIDA_ENTRADA", "2025-01-31 00:00:00"}}), nota(4, {{"DATA_SAIDA_ENTRADA", "2025-02-01 00:00:00"}})},
            {geral(" 1102", "2000|200|24.7|40|60|8|10", "2000")});
        row("C6: staged companies summed, others left out", "q_geral",
            {nota(1), nota(2, {{"CODIGO_EMPRESA", 2}}), nota(3, {{"CODIGO_EMPRESA", 4}})},
            {geral(" 1102", "2000|200|24.7|40|60|8|10", "2000")});
        // Note 1 names a state that the table lacks and note 2 has a property whose city lies in
        // such a state, so both go. Property 11 has no postal code, so note 3 falls back to its
        // own SC and stays.
        row("the line's state must be in the state table", "q_geral",
            {nota(1, {{"UF", "EX"}}), nota(2, {{"ID_PROPRIEDADE_RURAL", 12}}), nota(3, {{"ID_PROPRIEDADE_RURAL", 11}})},
            {geral(" 1102", kIcms)});

        // --- non-zero filters -----------------------------------------------------------
        row("level 3: a company's CFOP without tax amounts goes, with its value", "q_geral",
            {notaZerada(1), nota(2, {{"CODIGO_EMPRESA", 2}})}, {geral(" 1102", kIcms)});
        // Company 1 has tax amounts under 1102 through note 1, so the 500 of the zero line counts
        // too: 1000 + 500 = 1500.
        row("level 3: a zero line inside a company's CFOP keeps its value", "q_geral",
            {nota(1), notaZerada(2, {{"VALOR_TOTAL", 500}, {"VALOR_CONTABIL", 500}})},
            {geral(" 1102", "1500|100|12.35|20|30|4|5", "1500")});
        // The same notes as in the row above, but the by-state query tests each line on its own.
        // The 500 disappears and both value and total are 1000.
        row("level 2 of the states: the zero line goes", "q_estado",
            {nota(1), notaZerada(2, {{"VALOR_TOTAL", 500}, {"VALOR_CONTABIL", 500}})},
            {"11| 1102|SC|" + kIcms + "|1000"});

        // --- by state, by rate ------------------------------------------------------------
        row("state: the property's city, else the note's", "q_estado",
            {nota(1), nota(2, {{"ID_PROPRIEDADE_RURAL", 10}}), nota(3, {{"ID_PROPRIEDADE_RURAL", 11}, {"UF", "RS"}})},
            {"11| 1102|PR|" + kIcms + "|3000", "11| 1102|RS|" + kIcms + "|3000", "11| 1102|SC|" + kIcms + "|3000"});
        row("rate: ALIQUOTA_ICMS, one line per rate", "q_aliquota",
            {nota(1, {{"ALIQUOTA_ICMS", 18}}), nota(2), nota(3, {{"CFOP", 1202}})},
            {"11| 1102|12|" + kIcms + "|3000", "11| 1102|18|" + kIcms + "|3000", "12| 1202|12|" + kIcms + "|3000"});
        // The notes are written with rate 10 first, but 5 is expected first: the rates are ordered
        // as numbers, where a text order would put "10" before "5".
        row("rate of IPI: ALIQUOTA_IPI", "q_aliquota", {nota(1, {{"ALIQUOTA_IPI", 10}}), nota(2)},
            {"11| 1102|5|" + kIpi + "|2000", "11| 1102|10|" + kIpi + "|2000"}, ipi);
        row("rate: no zero CFOP", "q_aliquota", {notaZerada(1)}, {});

        // --- total query ---------------------------------------------------------------------
        row("total: no non-zero nor state condition", "q_total",
            {nota(1), notaZerada(2), nota(3, {{"UF", "EX"}}), nota(4, {{"CODIGO_EMPRESA", 4}})}, {"3000"});
        // Note 1 counts through its null regime. Note 2 counts although its record has regime 3
        // and its line regime 1, so the two need not agree here. Note 3 has a record of regime 4
        // and is left out.
        row("total: regime up to 3, a missing regime read as 1", "q_total",
            {nota(1, {{"_te", "1:null"}}), nota(2, {{"_te", "1:3"}}), nota(3, {{"TIPO_TRIBUTACAO_ICMS", 4}})}, {"2000"});
        row("total of IPI: the IPI records", "q_total", {nota(1, {{"_te", "1:1"}}), nota(2)}, {"1000"}, ipi);
        row("total: nature, sub-level and categories as the register", "q_total",
            {nota(1, {{"CFOP", 1102.1}, {"SEQUENCIAL_CATEGORIA_ENTRADA", 2}}), nota(2, {{"CFOP", 1202}}), nota(3)},
            {"1000"}, Run{1, 1102, 1, "2"});
        // The total query returns one row even when no note matches, with "-" in place of the sum,
        // whereas the register queries return no row at all.
        row("total of nothing", "q_total", {}, {"-"});

        // --- divergences: SEQ|ORIGEM|SERIE|ESPECIE|NOTA|DATA|VALOR|BASE|DIFERENCA|HISTORICO ---
        const QString day = QStringLiteral("2025-01-15 00:00:00");
        // Document numbers follow nota(), which gives DOCUMENTO 1000 + seq; series 1 and kind NF-e
        // are its defaults too. The argument named values fills three columns at once: value, base
        // and difference.
        const auto div = [&](int seq, const QString &origem, const QString &values, const QString &historico) {
            return QStringLiteral("%1|%2|1|NF-e|%3|%4|%5|%6").arg(seq).arg(origem).arg(1000 + seq).arg(day, values, historico);
        };
        const QString diferenca = QStringLiteral("DOCUMENTOS COM DIFERENÇA DE VALORES");
        // Two lines of one document. Their bases add up, 100 + 50 + 20 + 30 = 200 and 100 + 20 +
        // 30 = 150, together 350. The document's value counts once: 1000 - 350 = 650.
        row("divergence: value against base, ST, exempt and other", "q_divergencias",
            {nota(1, {{"BASE_CALCULO_ICMS_ST", 50}}), nota(1)}, {div(1, "TRANSFERÊNCIA", "1000|350|650", diferenca)});
        // A value of 150 equals 100 + 20 + 30, so notes 1 to 3 have no difference. Situations D
        // and V are listed all the same, each under its own heading, while note 3 is not. The
        // expected order fits a sort by HISTORICO, then by ORIGEM.
        row("divergence: origins, situations D and V, order", "q_divergencias",
            {nota(1, {{"VALOR_TOTAL", 150}, {"ORIGEM_NOTA_ENTRADA", "D"}, {"SITUACAO_NOTA_ENTRADA", "D"}}),
             nota(2, {{"VALOR_TOTAL", 150}, {"ORIGEM_NOTA_ENTRADA", "F"}, {"SITUACAO_NOTA_ENTRADA", "V"}}),
             nota(3, {{"VALOR_TOTAL", 150}, {"ORIGEM_NOTA_ENTRADA", "M"}}), nota(4, {{"ORIGEM_NOTA_ENTRADA", "M"}}),
             nota(5, {{"ORIGEM_NOTA_ENTRADA", "F"}})},
            {div(2, "FATURAMENTO", "150|150|0", "DOCUMENTOS COM ADVERTÊNCIAS"), div(5, "FATURAMENTO", "1000|150|850", diferenca),
             div(4, "MANUAL", "1000|150|850", diferenca), div(1, "DEVOLUÇÃO", "150|150|0", "DOCUMENTOS DIVERGÊNCIAS")});
        // Both notes have situation D and no amounts. The one worth 500 is left out and the one
        // worth 0 is listed, so the situation alone is not enough.
        row("divergence: lines without amounts count only with a zero value", "q_divergencias",
            {notaZerada(1, {{"VALOR_TOTAL", 500}, {"SITUACAO_NOTA_ENTRADA", "D"}}),
             notaZerada(2, {{"VALOR_TOTAL", 0}, {"SITUACAO_NOTA_ENTRADA", "D"}})},
            {div(2, "TRANSFERÊNCIA", "0|0|0", "DOCUMENTOS DIVERGÊNCIAS")});
        // Client 200 exists in the reference rows and 999 does not, so note 2 drops out although
        // its amounts differ just as much.
        row("divergence: customer returns need their customer", "q_divergencias",
            {nota(1, {{"_devolucao", 200}, {"CODIGO_CLIENTE", 200}}), nota(2, {{"_devolucao", 999}, {"CODIGO_CLIENTE", 999}})},
            {div(1, "TRANSFERÊNCIA", "1000|150|850", diferenca)});
        // Note 1 has an IPI record only, which the ICMS register refuses (see C1) but this list
        // accepts. Note 2 fails by the kind of tax and note 3 by the regime.
        row("divergence: a record of ICMS or IPI in the line's ICMS regime", "q_divergencias",
            {nota(1, {{"_te", "2:1"}}), nota(2, {{"_te", "3:1"}}), nota(3, {{"_te", "1:2"}})},
            {div(1, "TRANSFERÊNCIA", "1000|150|850", diferenca)});
        // Each note breaks one condition and keeps the rest valid, so a condition that stopped
        // working would bring exactly its own note into the result.
        row("divergence: category, state, period, company", "q_divergencias",
            {nota(1, {{"SEQUENCIAL_CATEGORIA_ENTRADA", 3}}), nota(2, {{"SITUACAO_NOTA_ENTRADA", "C"}}),
             nota(3, {{"DATA_SAIDA_ENTRADA", "2025-02-01 00:00:00"}}), nota(4, {{"CODIGO_EMPRESA", 4}})},
            {});
        row("divergence: nature, sub-level and categories", "q_divergencias",
            {nota(1, {{"CFOP", 1102.1}, {"SEQUENCIAL_CATEGORIA_ENTRADA", 2}}),
             nota(2, {{"CFOP", 1202}, {"SEQUENCIAL_CATEGORIA_ENTRADA", 2}}), nota(3)},
            {div(1, "TRANSFERÊNCIA", "1000|150|850", diferenca)}, Run{1, 1102, 1, "2"});
    }

    void rows()
    {
        QFETCH(QString, query);
        QFETCH(Docs, docs);
        QFETCH(Run, run);
        QFETCH(QStringList, expected);
        insertNotes(*m_fx, docs);

        QString sql = karvo::apuracao::designSql(kFolder, query).join(u'\n');
        // Without a list the placeholder stays in the statement, where it is an SQL comment and
        // filters nothing.
        if (!run.categorias.isEmpty()) {
            QList<qint64> numbers;
            for (const QString &n : run.categorias.split(u','))
                numbers << n.trimmed().toLongLong();
            // The condition is built from parsed integers, not from the text of the run. The call
            // supplies the opening up to the bracket and categoryCondition completes it.
            sql.replace(QStringLiteral("/*FILTRO_CATEGORIA*/"),
                        TApuracaoReportWindow::categoryCondition(QStringLiteral("AND N.SEQUENCIAL_CATEGORIA_ENTRADA IN ("),
                                                                 numbers));
        }
        karvo::sql::Params params{{"CODIGO_NATUREZA_OPERACAO", run.natureza}, {"SUB_NIVEL", run.subnivel}};
        // The divergence query names its two dates differently and takes neither TIPO nor
        // CATEGORIA; q_total takes TIPO but no CATEGORIA. The parameters are therefore chosen by
        // query.
        if (query == QLatin1String("q_divergencias")) {
            params.insert("DATA_INICIAL", QDate(2025, 1, 1));
            params.insert("DATA_FINAL", QDate(2025, 1, 31));
        } else {
            params.insert("DATA", QDate(2025, 1, 1));
            params.insert("DATAF", QDate(2025, 1, 31));
            params.insert("TIPO", run.tipo);
            if (query != QLatin1String("q_total"))
                params.insert("CATEGORIA", run.categorias.isEmpty() ? 0.0 : 1.0);
        }
        QSqlQuery q = m_fx->session().exec(sql, params);
        // The lists are compared in order, so every expected result also fixes the sort order of
        // its query.
        QCOMPARE(bystatetest::Fixture::rowsText(q), expected);
    }

    // The register reads the period's lines from one index alone, never from
    // the table, for either tax and with the category list spliced in: every
    // step of the embedded engine's plan on the lines names a covering index,
    // one of them the book date's. (The server plans for itself; the
    // divergence list reads the documents' own columns besides.)
    void linesFromACoveringIndex_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<Run>("run");
        for (const char *query : {"q_geral", "q_estado", "q_aliquota", "q_total"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1 ICMS").arg(query))) << QString::fromLatin1(query) << Run{};
            QTest::newRow(qPrintable(QStringLiteral("%1 IPI, categories 1, 2").arg(query)))
                << QString::fromLatin1(query) << Run{2, 0, 0, QStringLiteral("1,2")};
        }
    }

    void linesFromACoveringIndex()
    {
        if (servertest::onServer())
            QSKIP("the server chooses its own plan");
        QFETCH(QString, query);
        QFETCH(Run, run);
        // Some notes, so that the plan is that of a table with lines.
        insertNotes(*m_fx, {nota(1), nota(2, {{"CODIGO_EMPRESA", 2}}), nota(3, {{"ID_PROPRIEDADE_RURAL", 10}})});
        QString sql = karvo::apuracao::designSql(kFolder, query).join(u'\n');
        // The run's text only decides whether a list is spliced in; the numbers 1 and 2 given here
        // repeat the "1,2" of the data rows.
        if (!run.categorias.isEmpty())
            sql.replace(QStringLiteral("/*FILTRO_CATEGORIA*/"),
                        TApuracaoReportWindow::categoryCondition(QStringLiteral("AND N.SEQUENCIAL_CATEGORIA_ENTRADA IN ("),
                                                                 {1, 2}));
        const karvo::sql::Params params{{"CODIGO_NATUREZA_OPERACAO", 0.0}, {"SUB_NIVEL", 0.0},
                                        {"DATA", QDate(2025, 1, 1)},       {"DATAF", QDate(2025, 1, 31)},
                                        {"TIPO", run.tipo},                {"CATEGORIA", 0.0}};
        const QStringList plan = karvo::sql::OracleEngine::plan(m_fx->session().db(), sql, params);
        // Picks the plan steps on the lines, either by their alias N as a whole word, so that
        // longer aliases starting with N do not match, or by the table name, which index names
        // contain as well.
        static const QRegularExpression onLines(QStringLiteral("\\b(SCAN|SEARCH) N\\b|NOTA_ENTRADA_ITEM_ICMS"));
        const QString fault =
            coveringplan::fault(plan, onLines, {QStringLiteral("KARVO_FIS.NOTA_ENTRADA_ITEM_ICMS_LIVRO")});
        // An empty text means that the plan passed. Otherwise the text describes the fault and
        // becomes the failure message.
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(TestApuracaoEntradaQueries)
#include "tst_apuracao_entrada_queries.moc"
