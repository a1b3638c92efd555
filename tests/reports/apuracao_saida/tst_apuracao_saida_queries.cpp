// The thirteen queries of the exits assessment register on a small host
// database. One table: each row writes a few notes (defaults in
// apuracaosaidafixture.h: accounting value 1000, ICMS base 100, ICMS 12,
// exempt 20, other 30, poverty fund 2, substitution 7; IPI base 200, IPI 10,
// IPI exempt 40, IPI other 50) and states the rows one query must return,
// worked out by hand; the rule a row is about decides one number of them.

#include "apuracaosaidafixture.h"

#include "common/servertest.h"
#include "reports/common/coveringplan.h"
#include "platform/app/exception.h"

#include <QRegularExpression>
#include <QtTest>

using namespace apuracaosaidatest;

namespace {

// The order here is the order of the figures in the expected strings: CFOP group, CFOP, company
// and accounting value first, then the six amounts that kIcms, kIpi and kZero supply. run() looks
// columns up by name, so a name the query does not return gives one row reading "no column ..."
// and not a crash.
const QStringList kGeral = {"NATUREZA", "CODIGO_NATUREZA_OPERACAO", "CODIGO_EMPRESA", "VALOR_CONTABIL", "BASE_CALCULO",
                            "IMPOSTO", "ISENTA", "OUTRAS", "DIFERENCA", "SUBSTITUICAO"};
// SUBSTITUICAO is not in this list, so an expected row built on it ends one figure earlier than
// one built on kGeral.
const QStringList kEstado = {"NATUREZA", "CODIGO_NATUREZA_OPERACAO", "UF", "VALOR_TOTAL", "BASE_CALCULO",
                             "IMPOSTO", "ISENTA", "OUTRAS", "DIFERENCA"};
// The rate takes the place of the state, and there is no NATUREZA, so expected rows start at the
// CFOP: "5102|1|12|1000|..." is CFOP, company, rate, accounting value.
const QStringList kAliquota = {"CODIGO_NATUREZA_OPERACAO", "CODIGO_EMPRESA", "ALIQUOTA", "VALOR_TOTAL", "BASE_CALCULO",
                               "IMPOSTO", "ISENTA", "OUTRAS", "DIFERENCA", "SUBSTITUICAO"};
// Totals come back as a single row without substitution. The default note therefore reads
// 1000|100|12|20|30|2, with no trailing 7.
const QStringList kTotal = {"VALOR_TOTAL", "BASE_CALCULO", "IMPOSTO", "ISENTA", "OUTRAS", "DIFERENCA"};
// Here DIFERENCA is VALOR_TOTAL less BASE_CALCULO, not the poverty fund as in the registers. The
// default note gives 100 + 20 + 30 + 7 = 157 and 1000 - 157 = 843.
const QStringList kDiverg = {"ORIGEM", "NOTA_SAIDA", "SERIE", "ESPECIE", "DATA_EMISSAO", "VALOR_TOTAL",
                             "BASE_CALCULO", "DIFERENCA"};

// The columns a row of the table shows, by query: the ICMS registers add
// their grand total (VALOR_TOTAL_GERAL) and the by-state one its substitution.
QStringList columnsOf(const QString &query)
{
    // The grand total goes last and is the same on each line of the result, since it covers the
    // whole register: lines of 1300 and 7 both end in 1307.
    if (query == QLatin1String("Q_Geral"))
        return kGeral + QStringList{"VALOR_TOTAL_GERAL"};
    if (query == QLatin1String("Q_Geral_IPI"))
        return kGeral;
    // SUBSTITUICAO is appended before the grand total so that the six amounts keep the order of
    // kIcms.
    if (query == QLatin1String("Q_Estado"))
        return kEstado + QStringList{"SUBSTITUICAO", "VALOR_TOTAL_GERAL"};
    if (query == QLatin1String("Q_Estado_IPI"))
        return kEstado;
    if (query == QLatin1String("Q_Aliquota"))
        return kAliquota + QStringList{"VALOR_TOTAL_GERAL"};
    if (query == QLatin1String("Q_Aliquota_IPI"))
        return kAliquota;
    if (query == QLatin1String("Q_Divergencias"))
        return kDiverg;
    // Any name not matched above is read as a total query. A misspelt name also ends up here, but
    // designSql() then throws on it.
    return kTotal;
}

// The plain default note on the ICMS and IPI general registers.
const QString kIcms = QStringLiteral("100|12|20|30|2|7");   // base, tax, exempt, other, DIFERENCA, SUBSTITUICAO
// The last two figures are DIFERENCA and SUBSTITUICAO, which the IPI registers return as 0
// although the default note carries 2 and 7.
const QString kIpi = QStringLiteral("200|10|40|50|0|0");
// What a line made by valor() contributes: its accounting value shows up in the row while the six
// amounts stay 0.
const QString kZero = QStringLiteral("0|0|0|0|0|0");

} // namespace

// Runs the queries against one database that is built once and emptied of notes before each data
// row. rules_data() supplies the notes, parameters and expected rows, and rules() inserts, runs
// and compares; the two remaining tests check the query plans and the query texts themselves.
class TestApuracaoSaidaQueries : public QObject {
    Q_OBJECT

private:
    // Created in initTestCase() and released in cleanupTestCase(), so the reference rows are
    // written once and shared by all the tests.
    std::unique_ptr<bystatetest::Fixture> m_fx;

    // params: the run's parameters over the defaults (January 2025, every CFOP,
    // SUB_NIVEL 1, TIPO 1); category: the condition spliced into the placeholder.
    static void row(const char *name, const char *query, const Docs &docs, const QStringList &expected,
                    const QVariantMap &params = {}, const QString &category = QString())
    {
        // The values must be streamed in the order of the addColumn() calls in rules_data(), where
        // expected comes last. The arguments of row() put it earlier so that most rows can leave
        // out params and category.
        QTest::newRow(name) << QString::fromLatin1(query) << docs << params << category << expected;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // createReferenceRows() goes first because addReferenceRows() updates CONFIG_KARVO, and an
        // UPDATE changes only rows that already exist.
        m_fx = std::make_unique<bystatetest::Fixture>();
        m_fx->createReferenceRows();
        addReferenceRows(*m_fx);
    }
    // Clearing before a row, not after it, means that notes left by a failed row cannot reach the
    // next one. Note numbers are reused from row to row, so leftovers would add to the sums.
    void init() { clearNotes(*m_fx); }
    void cleanupTestCase() { m_fx.reset(); }

    // In most rows note 1 is the plain default and the others come from valor() with distinct
    // values such as 300, 50 and 7. The sum then tells which notes passed: 1057 is 1000 + 50 + 7,
    // so the 300 was left out.
    void rules_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<Docs>("docs");
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("expected");
        // An explicit null overwrites the default in nota(). Leaving the key out would keep the
        // default value, which is a different case.
        const QVariant null;
        // These two strings are parameter names used as keys of params, not values. The value
        // stands beside them in the row, as in {sub0, 0}.
        const QString sub0 = QStringLiteral("SUB_NIVEL");
        const QString nature = QStringLiteral("CODIGO_NATUREZA_OPERACAO");

        // S1: the ICMS registers need an ICMS tax record, the IPI ones an ICMS or IPI record.
        row("S1 ICMS: a note without an ICMS record is left out", "Q_Geral",
            {nota(1), valor(2, 300, {{"_trib", "2:5102"}}), valor(3, 50, {{"_trib", ""}})},
            {"51|5102|1|1000|" + kIcms + "|1000"});
        // The second note has tax record 2 and counts, the third has record 3 and does not: 1000 +
        // 300 = 1300.
        row("S1 IPI: ICMS or IPI records count, other taxes do not", "Q_Geral_IPI",
            {nota(1), valor(2, 300, {{"_trib", "2:5102"}}), valor(3, 50, {{"_trib", "3:5102"}})},
            {"51|5102|1|1300|" + kIpi});
        // S2: order categories.
        row("S2: a category out of the book is left out; no category or an unknown one passes", "Q_Geral",
            {nota(1), valor(2, 300, {{"SEQUENCIAL_CATEGORIA_PEDIDO", 3}}),
             valor(3, 50, {{"SEQUENCIAL_CATEGORIA_PEDIDO", null}}), valor(4, 7, {{"SEQUENCIAL_CATEGORIA_PEDIDO", 99}})},
            {"51|5102|1|1057|" + kIcms + "|1057"});
        // A spliced IN list also drops the note without a category, because null never satisfies
        // IN. The 50 that passes in the row above is gone here: 1000 + 300 = 1300.
        row("S2: the spliced category list keeps the listed categories only", "Q_Geral",
            {nota(1), valor(2, 300, {{"SEQUENCIAL_CATEGORIA_PEDIDO", 2}}),
             valor(3, 50, {{"SEQUENCIAL_CATEGORIA_PEDIDO", null}}), valor(4, 7, {{"SEQUENCIAL_CATEGORIA_PEDIDO", 3}})},
            {"51|5102|1|1300|" + kIcms + "|1300"}, {}, "AND CP.SEQUENCIAL_CATEGORIA_PEDIDO IN (1, 2)");
        // Just the second note is in category 2, so the total is its 300 with no tax amounts.
        row("S2: the category list restricts the total query too", "Q_Total_Geral",
            {nota(1), valor(2, 300, {{"SEQUENCIAL_CATEGORIA_PEDIDO", 2}})}, {"300|0|0|0|0|0"}, {},
            "AND CP.SEQUENCIAL_CATEGORIA_PEDIDO IN (2)");
        // S3: the nature of the CFOP.
        row("S3: natures exempting the accounting value and CFOPs without a nature are left out", "Q_Geral",
            {nota(1), valor(2, 300, {{"CFOP", 5949}}), valor(3, 50, {{"CFOP", 5103}})},
            {"51|5102|1|1000|" + kIcms + "|1000"});
        // S4: the CFOP asked for; the register reports the whole-number part.
        row("S4: nature 5102 gathers 5102, 5102.1 and 5102.2 on one line", "Q_Geral",
            {nota(1), valor(2, 300, {{"CFOP", 5102.1}}), valor(3, 50, {{"CFOP", 5102.2}}), valor(4, 7, {{"CFOP", 6102}})},
            {"51|5102|1|1350|" + kIcms + "|1350"}, {{nature, 5102}});
        // Note 1 with CFOP 5102 no longer matches, which leaves 300. The line is still labelled
        // 5102, since the whole-number part is what gets reported.
        row("S4: SUB_NIVEL 0 matches the exact CFOP", "Q_Geral",
            {nota(1), valor(2, 300, {{"CFOP", 5102.1}})}, {"51|5102|1|300|" + kZero + "|300"},
            {{nature, 5102.1}, {sub0, 0}});
        // 5102 and 5102.1 share a line of 1000 + 300 = 1300, and 6102 has its own with 7. Both end
        // in the grand total 1307.
        row("S4: nature 0 takes every CFOP, one line per whole CFOP", "Q_Geral",
            {nota(1), valor(2, 300, {{"CFOP", 5102.1}}), valor(4, 7, {{"CFOP", 6102}})},
            {"51|5102|1|1300|" + kIcms + "|1307", "61|6102|1|7|" + kZero + "|1307"});
        // S5: the state of the note.
        row("S5: cancelled and refused notes are left out", "Q_Geral",
            {nota(1), valor(2, 300, {{"SITUACAO_NOTA_SAIDA", "C"}}), valor(3, 50, {{"SITUACAO_NOTA_SAIDA", "R"}}),
             valor(4, 7, {{"SITUACAO_NOTA_SAIDA", "D"}})},
            {"51|5102|1|1007|" + kIcms + "|1007"});
        // S6: the period on the exit date.
        row("S6: the exit date decides, at any time of the last day; the emission date does not", "Q_Geral",
            {nota(1), valor(2, 300, {{"DATA_SAIDA_ENTRADA", "2025-01-31 18:30:00"}}),
             valor(3, 50, {{"DATA_SAIDA_ENTRADA", "2025-02-01 00:00:00"}}),
             valor(4, 7, {{"DATA_EMISSAO", "2024-12-20 00:00:00"}})},
            {"51|5102|1|1307|" + kIcms + "|1307"});
        // S7: the staged companies (1, 2 and 3; 4 is not staged).
        row("S7: two companies give two lines of one CFOP; an unstaged company is left out", "Q_Geral",
            {nota(1), valor(2, 300, {{"CODIGO_EMPRESA", 2}}), valor(3, 50, {{"CODIGO_EMPRESA", 4}})},
            {"51|5102|1|1000|" + kIcms + "|1300", "51|5102|2|300|" + kZero + "|1300"});

        // The amount sets.
        row("ICMS amounts: base and tax only under regime 1; poverty fund and substitution always", "Q_Geral",
            {nota(1, {{"CODIGO_TIPO_TRIBUTACAO_ICMS", 2}})}, {"51|5102|1|1000|0|0|20|30|2|7|1000"});
        // Regime 2 turns base 200 and tax 10 into 0, while exempt 40 and other 50 stay.
        row("IPI amounts: base and tax only under IPI regime 1; no DIFERENCA nor SUBSTITUICAO", "Q_Geral_IPI",
            {nota(1, {{"CODIGO_TIPO_TRIBUTACAO_IPI", 2}})}, {"51|5102|1|1000|0|0|40|50|0|0"});
        // Calling nota() twice with the same number gives two lines of one note. The accounting
        // value is 1000 + 500 and each tax amount doubles, for example base 100 + 100 = 200.
        row("lines of a note add up", "Q_Geral", {nota(1), nota(1, {{"VALOR_CONTABIL", 500}})},
            {"51|5102|1|1500|200|24|40|60|4|14|1500"});
        // The second note differs in both company and CFOP, which shows that the total is one row
        // across both.
        row("the general total sums the register's notes", "Q_Total_Geral",
            {nota(1), valor(2, 400, {{"CODIGO_EMPRESA", 2}, {"CFOP", 6102}})}, {"1400|100|12|20|30|2"});

        // The IPI general register: each company's line carries its own
        // company's accounting value of the CFOP.
        row("IPI: each company's line shows its own company's value of the CFOP", "Q_Geral_IPI",
            {nota(1), nota(2, {{"CODIGO_EMPRESA", 2}, {"VALOR_CONTABIL", 400}})},
            {"51|5102|1|1000|" + kIpi, "51|5102|2|400|" + kIpi});
        // The two lines of 500 on note 1 count as one, so the value is 500 + 300 = 800. The IPI
        // amounts are not reduced this way: three lines of base 200 give 600.
        row("IPI: equal accounting values of one note count once in the register", "Q_Geral_IPI",
            {nota(1, {{"VALOR_CONTABIL", 500}}), nota(1, {{"VALOR_CONTABIL", 500}}), nota(2, {{"VALOR_CONTABIL", 300}})},
            {"51|5102|1|800|600|30|120|150|0|0"});
        // Unlike the register, the total does not merge equal values: 500 + 500 + 300 = 1300. Keep
        // the two rows apart when changing either query.
        row("IPI: the general total sums every line", "Q_Total_Geral_IPI",
            {nota(1, {{"VALOR_CONTABIL", 500}}), nota(1, {{"VALOR_CONTABIL", 500}}),
             nota(2, {{"CODIGO_EMPRESA", 2}, {"VALOR_CONTABIL", 300}})},
            {"1300|600|30|120|150|0"});

        // By state.
        row("state: the note's property, else the property of its point-of-sale sale, else the note's state",
            "Q_Estado",
            {nota(1, {{"ID_PROPRIEDADE_RURAL", 30}}), nota(2, {{"UF", "SC"}}), nota(3), bystatetest::vendaPdv(1, 31, 3),
             nota(4, {{"ID_PROPRIEDADE_RURAL", 33}})},
            {"51|5102|GO|1000|100|12|20|30|2|7|4000", "51|5102|MT|1000|100|12|20|30|2|7|4000",
             "51|5102|PR|1000|100|12|20|30|2|7|4000", "51|5102|SC|1000|100|12|20|30|2|7|4000"});
        // The second line is in another state, so it gets a line of its own with value 0, and the
        // grand total stays at 600. Its tax amounts are still shown in full.
        row("state: a note's accounting value counts on its first line per CFOP only", "Q_Estado",
            {nota(1, {{"VALOR_CONTABIL", 600}}), nota(1, {{"UF", "SC"}, {"VALOR_CONTABIL", 400}})},
            {"51|5102|PR|600|100|12|20|30|2|7|600", "51|5102|SC|0|100|12|20|30|2|7|600"});
        // Note 2 is issued in January but leaves in February and drops out; note 3 is the reverse
        // and stays: 1000 + 50 = 1050. The next two rows use the same kind of notes to show which
        // date each total reads.
        row("state: the register takes the exit date", "Q_Estado",
            {nota(1), valor(2, 300, {{"DATA_EMISSAO", "2025-01-20 00:00:00"}, {"DATA_SAIDA_ENTRADA", "2025-02-03 00:00:00"}}),
             valor(3, 50, {{"DATA_EMISSAO", "2024-12-30 00:00:00"}, {"DATA_SAIDA_ENTRADA", "2025-01-02 00:00:00"}})},
            {"51|5102|PR|1050|100|12|20|30|2|7|1050"});
        // With the emission date the outcome flips: the 300 counts and the 50 does not, so the
        // total is 1300 where the register above gives 1050.
        row("state: the ICMS total takes the emission date, at any time of the last day", "Q_Total_Estado",
            {nota(1), valor(2, 300, {{"DATA_EMISSAO", "2025-01-31 18:30:00"}, {"DATA_SAIDA_ENTRADA", "2025-02-03 00:00:00"}}),
             valor(3, 50, {{"DATA_EMISSAO", "2024-12-30 00:00:00"}, {"DATA_SAIDA_ENTRADA", "2025-01-02 00:00:00"}})},
            {"1300|100|12|20|30|2"});
        row("state: the IPI total keeps the exit date", "Q_Total_Estado_IPI",
            {nota(1), valor(2, 300, {{"DATA_EMISSAO", "2025-01-20 00:00:00"}, {"DATA_SAIDA_ENTRADA", "2025-02-03 00:00:00"}}),
             valor(3, 50, {{"DATA_EMISSAO", "2024-12-30 00:00:00"}, {"DATA_SAIDA_ENTRADA", "2025-01-02 00:00:00"}})},
            {"1050|200|10|40|50|0"});
        // left(size - 2) cuts the final "|0" off kIpi, because kEstado has no SUBSTITUICAO column.
        row("state: the IPI register", "Q_Estado_IPI", {nota(1, {{"ID_PROPRIEDADE_RURAL", 30}}), nota(2)},
            {"51|5102|GO|1000|" + kIpi.left(kIpi.size() - 2), "51|5102|PR|1000|" + kIpi.left(kIpi.size() - 2)});

        // By rate.
        row("rate: one line per ICMS rate, no rate read as 0", "Q_Aliquota",
            {nota(1), valor(2, 300, {{"ALIQUOTA_ICMS", 18}}), valor(3, 50, {{"ALIQUOTA_ICMS", null}})},
            {"5102|1|0|50|" + kZero + "|1350", "5102|1|12|1000|" + kIcms + "|1350", "5102|1|18|300|" + kZero + "|1350"});
        // The null rate is shown as 0 but is not merged with the real 0. The line of 50 comes
        // first although its note is inserted second, so the amounts decide the order here.
        row("rate: no rate and rate 0 are two lines of rate 0, in order of their amounts", "Q_Aliquota",
            {nota(1, {{"ALIQUOTA_ICMS", 0}}), valor(2, 50, {{"ALIQUOTA_ICMS", null}})},
            {"5102|1|0|50|" + kZero + "|1050", "5102|1|0|1000|" + kIcms + "|1050"});
        // The order differs from the ICMS row above: the line with a real rate 0 comes first even
        // though its 1000 is larger than the 300 of the null rate.
        row("rate: an IPI line without a rate follows the line of rate 0", "Q_Aliquota_IPI",
            {nota(1, {{"ALIQUOTA_IPI", 0}}), valor(2, 300, {{"ALIQUOTA_IPI", null}})},
            {"5102|1|0|1000|" + kIpi, "5102|1|0|300|" + kZero});
        row("rate: the total sums the lines of every rate", "Q_Total_Aliquota",
            {nota(1), valor(2, 300, {{"ALIQUOTA_ICMS", 18}})}, {"1300|100|12|20|30|2"});
        // Both notes keep the default ICMS rate 12, so two lines can only come from the differing
        // IPI rates 5 and 10.
        row("rate: the IPI register splits by the IPI rate", "Q_Aliquota_IPI",
            {nota(1), valor(2, 300, {{"ALIQUOTA_IPI", 10}})},
            {"5102|1|5|1000|" + kIpi, "5102|1|10|300|" + kZero});
        row("rate: the IPI total", "Q_Total_Aliquota_IPI",
            {nota(1), valor(2, 300, {{"ALIQUOTA_IPI", 10}})}, {"1300|200|10|40|50|0"});

        // The divergence list (TIPO 1 unless stated).
        row("divergence: base, exempt, other and substitution against the accounting value", "Q_Divergencias",
            {nota(1)}, {"FATURAMENTO|1|1|NF|2025-01-15|1000|157|843"});
        // Base, other and substitution come from the first line alone, at its value 1000: 100 + 30
        // + 7 = 137. Both lines have an exempt amount, so that amount goes with 1000 + 300 = 1300
        // and adds up to 20 + 5 = 25.
        row("divergence: a note's groups of different accounting value are lines in order of their amounts",
            "Q_Divergencias", {nota(1), valor(1, 300, {{"VALOR_ICMS_ISENTAS", 5}})},
            {"FATURAMENTO|1|1|NF|2025-01-15|1000|137|863", "FATURAMENTO|1|1|NF|2025-01-15|1300|25|1275"});
        // 157 - 157 is 0, and the empty list requires that no row at all comes back.
        row("divergence: a note whose value equals its bases is not listed", "Q_Divergencias",
            {nota(1, {{"VALOR_CONTABIL", 157}})}, {});
        // D and M have their own texts, while null and an unknown code both read FATURAMENTO. Rows
        // are sorted by that text before the note number, which is why note 2 comes first.
        row("divergence: origin texts", "Q_Divergencias",
            {nota(1, {{"ORIGEM_NOTA_SAIDA", "D"}}), nota(2, {{"ORIGEM_NOTA_SAIDA", "M"}}),
             nota(3, {{"ORIGEM_NOTA_SAIDA", null}}), nota(4, {{"ORIGEM_NOTA_SAIDA", "X"}})},
            {"AVULSA|2|1|NF|2025-01-15|1000|157|843", "DEVOLUÇÃO|1|1|NF|2025-01-15|1000|157|843",
             "FATURAMENTO|3|1|NF|2025-01-15|1000|157|843", "FATURAMENTO|4|1|NF|2025-01-15|1000|157|843"});
        // Base, exempt and other drop out, which leaves 7 and 1000 - 7 = 993.
        row("divergence: without an order category only the substitution counts", "Q_Divergencias",
            {nota(1, {{"SEQUENCIAL_CATEGORIA_PEDIDO", null}})}, {"FATURAMENTO|1|1|NF|2025-01-15|1000|7|993"});
        // CFOP 5124 is treated as a return in the rows below, but category 2 takes precedence and
        // the full 157 remains.
        row("divergence: a complement category reads even a return CFOP as an ordinary note", "Q_Divergencias",
            {nota(1, {{"SEQUENCIAL_CATEGORIA_PEDIDO", 2}, {"CFOP", 5124}})},
            {"FATURAMENTO|1|1|NF|2025-01-15|1000|157|843"});
        // Code 4 drops the other amount, 157 - 30 = 127, while code 3 is the last one that keeps
        // it.
        row("divergence: in a return the other amount needs a reduction code up to 3", "Q_Divergencias",
            {nota(1, {{"CFOP", 5124}, {"CODIGO_TIPO_REDUCAO", 4}}), nota(2, {{"CFOP", 5925}, {"CODIGO_TIPO_REDUCAO", 3}})},
            {"FATURAMENTO|1|1|NF|2025-01-15|1000|127|873", "FATURAMENTO|2|1|NF|2025-01-15|1000|157|843"});
        // Without base 100 and exempt 20 there remain 30 + 7 = 37.
        row("divergence: in a return an ICMS regime above 3 drops base and exempt", "Q_Divergencias",
            {nota(1, {{"CFOP", 5125}, {"CODIGO_TIPO_TRIBUTACAO_ICMS", 4}})},
            {"FATURAMENTO|1|1|NF|2025-01-15|1000|37|963"});
        // The general register leaves such a note out; this list keeps it with value 0, so the
        // difference turns negative: 0 - 157.
        row("divergence: a nature exempting the accounting value zeroes it", "Q_Divergencias",
            {nota(1, {{"CFOP", 5949}})}, {"FATURAMENTO|1|1|NF|2025-01-15|0|157|-157"});
        // Note 2 has no IPI record and is absent. Note 1 has an IPI base, so it counts 200 against
        // 1000. Note 3 has base 0, so its exempt 40 is set against the document total 900, giving
        // 860.
        row("divergence IPI: notes with an IPI record; an exempt line counts its exempt amount and the document total",
            "Q_Divergencias",
            {nota(1, {{"_trib", "1:5102,2:5102"}}), nota(2),
             nota(3, {{"_trib", "2:5102"}, {"BASE_CALCULO_IPI", 0}, {"VALOR_TOTAL", 900}})},
            {"FATURAMENTO|1|1|NF|2025-01-15|1000|200|800", "FATURAMENTO|3|1|NF|2025-01-15|900|40|860"},
            {{"TIPO", 2}});
        // Base 0 does not make a return fall back on the exempt 40 as in the row above, so the
        // whole 1000 is the difference.
        row("divergence IPI: a return counts its IPI base only", "Q_Divergencias",
            {nota(1, {{"CFOP", 5124}, {"_trib", "2:5124"}, {"BASE_CALCULO_IPI", 0}})},
            {"FATURAMENTO|1|1|NF|2025-01-15|1000|0|1000"}, {{"TIPO", 2}});
        // The comparison is strict: 9.99 is below 10 and removes note 1, while exactly 10 keeps
        // note 2. Product 2 has a price on table 2 only, and the configured table is 1, so its
        // unit value of 1 does not count against note 3.
        row("divergence: an item below the reference price keeps the note off the list", "Q_Divergencias",
            {nota(1), item(1, 1, 9.99), nota(2), item(2, 1, 10), nota(3), item(3, 2, 1)},
            {"FATURAMENTO|2|1|NF|2025-01-15|1000|157|843", "FATURAMENTO|3|1|NF|2025-01-15|1000|157|843"});
        row("divergence: nature 5102 lists 5102 and its sub-levels", "Q_Divergencias",
            {nota(1), nota(2, {{"CFOP", 5102.1}}), nota(3, {{"CFOP", 6102}})},
            {"FATURAMENTO|1|1|NF|2025-01-15|1000|157|843", "FATURAMENTO|2|1|NF|2025-01-15|1000|157|843"},
            {{nature, 5102}});
        // SUB_NIVEL keeps the default 1 from rules(), and with it not even the note whose CFOP is
        // exactly 5102.1 is listed.
        row("divergence: nature 5102.1 with SUB_NIVEL 1 lists nothing", "Q_Divergencias",
            {nota(1), nota(2, {{"CFOP", 5102.1}})}, {}, {{nature, 5102.1}});
        // Each note breaks a single condition, so any one that appears points to its rule. Note 2
        // fails on its emission date alone, which the general register ignores.
        row("divergence: cancelled, out of the period (either date), unstaged or out of the book: not listed",
            "Q_Divergencias",
            {nota(1, {{"SITUACAO_NOTA_SAIDA", "C"}}), nota(2, {{"DATA_EMISSAO", "2024-12-31 00:00:00"}}),
             nota(3, {{"DATA_SAIDA_ENTRADA", "2025-02-01 00:00:00"}}), nota(4, {{"CODIGO_EMPRESA", 4}}),
             nota(5, {{"SEQUENCIAL_CATEGORIA_PEDIDO", 3}})},
            {});
        // Leading zeros are dropped and complement 2 is appended as "A2". The series loses its
        // surrounding blanks, but a lone "-" is kept.
        row("divergence: document number and series as printed", "Q_Divergencias",
            {nota(1, {{"DOCUMENTO", "000012345"}, {"NUMERO_COMPLEMENTO", 2}, {"SERIE", " 2 "}}),
             nota(2, {{"DOCUMENTO", "777"}, {"SERIE", "-"}})},
            {"FATURAMENTO|12345A2|2|NF|2025-01-15|1000|157|843", "FATURAMENTO|777|-|NF|2025-01-15|1000|157|843"});
    }

    void rules()
    {
        QFETCH(QString, query);
        QFETCH(Docs, docs);
        QFETCH(QVariantMap, params);
        QFETCH(QString, category);
        QFETCH(QStringList, expected);
        insertAll(*m_fx, docs);
        // Nature 0 stands for every CFOP. The final date is bound without a time, so including an
        // exit at 18:30 on the 31st is up to the query.
        karvo::sql::Params bound{{"DATA_INICIAL", QDate(2025, 1, 1)}, {"DATA_FINAL", QDate(2025, 1, 31)},
                                 {"CODIGO_NATUREZA_OPERACAO", 0.0}, {"SUB_NIVEL", 1.0}};
        // The other queries have no :TIPO in their text, as designTexts() checks, so it is bound
        // for this one only.
        if (query == QLatin1String("Q_Divergencias"))
            bound.insert("TIPO", 1.0);
        // This must follow the defaults, so that a row's own value, such as TIPO 2 or SUB_NIVEL 0,
        // replaces them.
        for (auto it = params.begin(); it != params.end(); ++it)
            bound.insert(it.key(), it.value());
        // The lists are compared in order, so a change in a query's sorting fails here even when
        // the figures are right.
        QCOMPARE(run(*m_fx, query, columnsOf(query), bound, category), expected);
    }

    // The registers read the period's lines from one index alone, never
    // from the table: the embedded engine's plan names a covering index for
    // the lines. (The server plans for itself.)
    void linesFromACoveringIndex_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("index");
        const QString exitDate = QStringLiteral("KARVO_FIS.NOTA_SAIDA_ITEM_ICMS_SAIDA");
        for (const char *query : {"Q_Geral", "Q_Geral_IPI", "Q_Estado", "Q_Estado_IPI", "Q_Aliquota", "Q_Aliquota_IPI",
                                  "Q_Total_Geral", "Q_Total_Geral_IPI", "Q_Total_Estado_IPI", "Q_Total_Aliquota",
                                  "Q_Total_Aliquota_IPI"})
            QTest::newRow(query) << QString::fromLatin1(query) << exitDate;
        // The ICMS total by state reads the lines by their date of issue.
        QTest::newRow("Q_Total_Estado") << QStringLiteral("Q_Total_Estado")
                                        << QStringLiteral("KARVO_FIS.NOTA_SAIDA_ITEM_ICMS_EMISSAO");
    }

    void linesFromACoveringIndex()
    {
        // The skip comes before any note is inserted, since nothing below applies on a server.
        if (servertest::onServer())
            QSKIP("the server chooses its own plan");
        QFETCH(QString, query);
        QFETCH(QString, index);
        // Some notes, so that the plan is that of a table with lines.
        insertAll(*m_fx, {nota(1), valor(2, 300, {{"CODIGO_EMPRESA", 2}}), nota(3, {{"ID_PROPRIEDADE_RURAL", 30}})});
        // No TIPO is needed because Q_Divergencias is not among the queries of this test.
        const karvo::sql::Params bound{{"DATA_INICIAL", QDate(2025, 1, 1)}, {"DATA_FINAL", QDate(2025, 1, 31)},
                                       {"CODIGO_NATUREZA_OPERACAO", 0.0}, {"SUB_NIVEL", 1.0}};
        // The category placeholder is left in the text, where it is just an SQL comment, so the
        // plan is that of a run without a category list.
        const QStringList plan = karvo::sql::OracleEngine::plan(
            m_fx->session().db(), karvo::apuracaosaida::designSql(query).join(u'\n'), bound);
        // Every step on the lines goes through a covering index, one of them the period's.
        static const QRegularExpression onLines(QStringLiteral("\\b(SCAN|SEARCH) N\\b|NOTA_SAIDA_ITEM_ICMS"));
        const QString fault = coveringplan::fault(plan, onLines, {index});
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Every query but the divergence list has the category placeholder and the
    // program tag; each runs with the parameters the window binds.
    void designTexts()
    {
        for (const QString &name : karvo::apuracaosaida::queryNames()) {
            const QString text = karvo::apuracaosaida::designSql(name).join(u'\n');
            QVERIFY2(text.contains(QLatin1String("/*PRG# 2128*/")), qPrintable(name));
            // run() splices the category in by replacing this placeholder, and a text without it
            // would run unfiltered with no error. The comparison also requires that the divergence
            // list does not have it.
            QCOMPARE(text.contains(QLatin1String("/*FILTRO_CATEGORIA*/")), name != QLatin1String("Q_Divergencias"));
            QCOMPARE(text.contains(QLatin1String(":TIPO")), name == QLatin1String("Q_Divergencias"));
        }
        // A query added or removed changes this count, a reminder to extend columnsOf() and the
        // tables above.
        QCOMPARE(karvo::apuracaosaida::queryNames().size(), 13);
        // An unknown name must throw and not return an empty text that would be sent to the
        // database.
        QVERIFY_THROWS_EXCEPTION(karvo::Exception, karvo::apuracaosaida::designSql(QStringLiteral("Q_Nao_Existe")));
    }
};

// Runs with a core application only, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestApuracaoSaidaQueries)
#include "tst_apuracao_saida_queries.moc"
