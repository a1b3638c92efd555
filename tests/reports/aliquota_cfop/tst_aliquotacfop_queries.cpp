// Q_Relatorio of the rate-by-CFOP window on a small host database (the
// by-state fixture's reference rows). Each case writes a few notes and states
// the rows the report must list, worked out by hand from the notes:
//
//   REGISTRO|CFOP|ALIQUOTA| six listed amounts | six SUBTOTAL_ | six TOTAL_
//
// with the amounts in the order VALOR_TOTAL, BASE_CALCULO, VALOR_ICMS,
// ISENTAS, OUTRAS, SUBSTITUICAO. Listed amounts are rounded to 2 decimals,
// subtotals (per CFOP of a register) and totals (per register) are not.
//
// Entry amounts (set here over the defaults of bystatefixture.h, rate 12
// added): accounting value 1000, base 100.12346, ICMS 12.34567 (12.35 once
// rounded per line), exempt 20.44448, other 30.66666, substitution 5.22227,
// poverty fund 4.11114, IPI 6.33339; company 1 reads its book
// flag L as 0, company 2 (no parameters row) as 1. Exit defaults (rate 12 and
// substitution 4.555 added here): accounting value 1000, base 100, ICMS 12,
// exempt 20, other 30.

#include "reports/detalhamento_uf/bystatefixture.h"

#include "reports/aliquota_cfop/aliquotacfopdesign.h"
#include "platform/app/language.h"
#include "common/servertest.h"
#include "reports/common/coveringplan.h"

#include <QRegularExpression>

#include <QtTest>


using namespace bystatetest;
using karvo::aliquotacfop::parseCfopList;

namespace {

// An entry note with this test's defaults, then the caller's fields. Inserting an existing key
// replaces its value, so a case names only what differs: ent(2, {{"CFOP", 2102}}) keeps all the
// amounts below.
Doc ent(int nota, const Doc &over = {})
{
    // The amounts have more than two decimals so that rounding before or after a sum shows.
    // Poverty fund and IPI appear in none of the expected columns: if the query added the 4.11114
    // to the substitution, 5.22 would turn into 9.33 and the rows would fail.
    Doc d{{"ALIQUOTA_ICMS", 12}, {"BASE_CALCULO_ICMS", 100.12346}, {"VALOR_ICMS", 12.34567},
          {"VALOR_ICMS_ISENTAS", 20.44448}, {"VALOR_ICMS_OUTRAS", 30.66666}, {"VALOR_COMBATE_POBREZA", 4.11114},
          {"VALOR_ICMS_ST", 5.22227}, {"VLR_IPI_ITEM", 6.33339}};
    for (auto it = over.begin(); it != over.end(); ++it)
        d.insert(it.key(), it.value());
    return entrada(nota, d);
}

// The exit counterpart of ent(), with the same rule that the caller's fields win. The substitution
// of 4.555 is listed as 4.56 but enters the sums unrounded, so two notes give 9.11 and not 9.12.
Doc sai(int nota, const Doc &over = {})
{
    Doc d{{"ALIQUOTA_ICMS", 12}, {"VALOR_ICMS_ST", 4.555}};
    for (auto it = over.begin(); it != over.end(); ++it)
        d.insert(it.key(), it.value());
    return saida(nota, d);
}

// Entry amounts of one default note: listed, and as sums.
const QString kEntL = QStringLiteral("1000|100.12|12.35|20.44|30.67|5.22");
// The ICMS is 12.35 here too, although sums are otherwise unrounded: the entry branch rounds each
// ICMS before adding it up.
const QString kEntX = QStringLiteral("1000|100.12346|12.35|20.44448|30.66666|5.22227");
// Two default entry notes in one line: the sum is rounded, not the rounded
// amounts summed (2 x 100.12 would be 200.24).
const QString kEnt2L = QStringLiteral("2000|200.25|24.7|40.89|61.33|10.44");
// The ICMS shows the order of the steps: 2 x 12.35 = 24.7, whereas adding first would give
// 24.69134. The base is added as it is, 2 x 100.12346 = 200.24692.
const QString kEnt2X = QStringLiteral("2000|200.24692|24.7|40.88896|61.33332|10.44454");
// Exit amounts of one default note.
const QString kSaiL = QStringLiteral("1000|100|12|20|30|4.56");
// Differs from the listed form only in the substitution, the one exit default with a third
// decimal.
const QString kSaiX = QStringLiteral("1000|100|12|20|30|4.555");

// Joins the three key fields and three groups of six amounts into 21 fields, which is the number
// run() keeps of each row. Subtotal and total are repeated on every line of their group, so each
// expected line has to state them.
QString line(const QString &head, const QString &listed, const QString &subtotal, const QString &total)
{
    return head + u'|' + listed + u'|' + subtotal + u'|' + total;
}

// A line that is alone in its CFOP and its register.
QString alone(const QString &head, const QString &listed, const QString &sums)
{
    return line(head, listed, sums, sums);
}

} // namespace

// One host database serves the whole class. Its reference rows stay, while the notes are cleared
// before every data row. Results are compared as text, field by field in column order, so a
// changed column order or number format breaks the expectations as much as a wrong amount does.
class TestAliquotaCfopQueries : public QObject {
    Q_OBJECT

    std::unique_ptr<Fixture> m_fx;

    // Runs the report's query much as the window would: parse the CFOP text, put the filter in,
    // bind period and state. A null uf means every state. The rows come back in the query's own
    // order, which the expected lists rely on.
    QStringList run(const QDate &from, const QDate &to, const QVariant &uf, const QString &cfops)
    {
        QString sql = karvo::aliquotacfop::designSql(QStringLiteral("q_relatorio")).join(u'\n');
        const karvo::aliquotacfop::CfopList list = parseCfopList(cfops);
        // Without codes the placeholder stays in the text, where it is an SQL comment and filters
        // nothing. With codes, replace() changes every occurrence, so entries and exits get the
        // same filter.
        if (!list.codes.isEmpty())
            sql.replace(karvo::aliquotacfop::kFiltroPlaceholder, karvo::aliquotacfop::cfopFilterSql(list.codes));
        QSqlQuery q = m_fx->session().exec(sql, {{"DATA_INICIAL", from}, {"DATA_FINAL", to}, {"UF", uf}});
        QStringList rows = Fixture::rowsText(q);
        // The two period columns repeat the parameters (checked in columns()).
        for (QString &r : rows)
            r = r.section(u'|', 0, 20);
        return rows;
    }

private Q_SLOTS:
    // The reference rows are written once, because init() removes only the notes.
    void initTestCase()
    {
        m_fx = std::make_unique<Fixture>();
        m_fx->createReferenceRows();
    }
    // Called before each data row. Notes left from the row before would add to its sums.
    void init() { m_fx->clearNotes(); }
    void cleanupTestCase() { m_fx.reset(); }

    // Each row holds the notes, the parameters and the complete expected list. A note that should
    // be left out carries ordinary amounts unless the case says otherwise, so counting it by
    // mistake changes the sums.
    void rows_data()
    {
        QTest::addColumn<Docs>("docs");
        QTest::addColumn<QVariant>("uf");
        QTest::addColumn<QString>("cfops");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<QStringList>("expected");
        // Both names hold a null QVariant: this one is passed as the state parameter, the other is
        // stored in a note's field.
        const QVariant all;
        const QVariant null;
        const QDate jan1(2025, 1, 1), jan31(2025, 1, 31);
        // Fills in January 2025, no state and no CFOP list, so that a case names only the
        // parameters it is about. The dates are spelled out because default arguments cannot use
        // the local variables jan1 and jan31.
        const auto row = [&](const char *name, const Docs &docs, const QStringList &expected, const QVariant &uf = {},
                             const QString &cfops = {}, QDate from = QDate(2025, 1, 1), QDate to = QDate(2025, 1, 31)) {
            QTest::newRow(name) << docs << uf << cfops << from << to << expected;
        };

        // ---- entries: the amount rules (T taxation type, O origin, L book flag, D returns, Q ICMS records)
        row("entry T1, O not F: every amount", {ent(1)}, {alone("ENTRADA|1102|12", kEntL, kEntX)});
        // Starting point for the next rows, which change one condition at a time. Accounting value
        // and substitution stay at 1000 and 5.22 throughout, as the rules tested here do not touch
        // them.
        row("entry O=F, L=0, D=0, Q=1: no base nor ICMS; exempt and other",
            {ent(1, {{"ORIGEM_NOTA_ENTRADA", "F"}})},
            {alone("ENTRADA|1102|12", "1000|0|0|20.44|30.67|5.22", "1000|0|0|20.44448|30.66666|5.22227")});
        // "_trib" decides Q: "1,1" gives two ICMS records where the default gives one. Only the
        // exempt amount reacts, falling from 20.44 to 0.
        row("entry O=F, L=0, D=0, Q=2: no exempt",
            {ent(1, {{"ORIGEM_NOTA_ENTRADA", "F"}, {"_trib", "1,1"}})},
            {alone("ENTRADA|1102|12", "1000|0|0|0|30.67|5.22", "1000|0|0|0|30.66666|5.22227")});
        // The single record here is not an ICMS one, so Q is 0. Together with the row above this
        // shows that the exempt amount needs exactly one record, not at least one.
        row("entry O=F, L=0, D=0, Q=0: no exempt",
            {ent(1, {{"ORIGEM_NOTA_ENTRADA", "F"}, {"_trib", "2"}})},
            {alone("ENTRADA|1102|12", "1000|0|0|0|30.67|5.22", "1000|0|0|0|30.66666|5.22227")});
        // Category 2 makes D 1. Against the first O=F row the amounts swap sides: base and ICMS
        // appear and the other amount drops to 0.
        row("entry O=F, L=0, D=1: base, ICMS, exempt; no other",
            {ent(1, {{"ORIGEM_NOTA_ENTRADA", "F"}, {"SEQUENCIAL_CATEGORIA_ENTRADA", 2}})},
            {alone("ENTRADA|1102|12", "1000|100.12|12.35|20.44|0|5.22", "1000|100.12346|12.35|20.44448|0|5.22227")});
        // Company 2 has no parameters row, so L is null. The result equals that of the D=1 row
        // above, although the category is the default one.
        row("entry O=F, L null read as 1: base, ICMS, exempt; no other",
            {ent(1, {{"ORIGEM_NOTA_ENTRADA", "F"}, {"CODIGO_EMPRESA", 2}})},
            {alone("ENTRADA|1102|12", "1000|100.12|12.35|20.44|0|5.22", "1000|100.12346|12.35|20.44448|0|5.22227")});
        // Same company and origin as the row above. Type 3 takes away base and ICMS and brings the
        // other amount back, 0 becoming 30.67.
        row("entry T3, O=F, L=1: exempt, and other by T=3",
            {ent(1, {{"ORIGEM_NOTA_ENTRADA", "F"}, {"CODIGO_EMPRESA", 2}, {"TIPO_TRIBUTACAO_ICMS", 3}})},
            {alone("ENTRADA|1102|12", "1000|0|0|20.44|30.67|5.22", "1000|0|0|20.44448|30.66666|5.22227")});
        // With the default origin, the change from type 1 to type 2 alone removes base and ICMS.
        row("entry T2, O not F: exempt and other only",
            {ent(1, {{"TIPO_TRIBUTACAO_ICMS", 2}})},
            {alone("ENTRADA|1102|12", "1000|0|0|20.44|30.67|5.22", "1000|0|0|20.44448|30.66666|5.22227")});
        // In SQL a comparison with null is neither true nor false, so "is F" and "is not F" both
        // fail and the four amounts that depend on them are 0. Accounting value and substitution
        // have no such condition and remain.
        row("entry T1, O null satisfies neither O test",
            {ent(1, {{"ORIGEM_NOTA_ENTRADA", null}})},
            {alone("ENTRADA|1102|12", "1000|0|0|0|0|5.22", "1000|0|0|0|0|5.22227")});

        // ---- rounding: entries round each ICMS to 2 decimals before the sum, exits do not
        row("entry ICMS rounded per item, exit ICMS summed as it is",
            {ent(1, {{"VALOR_ICMS", 0.005}}), ent(1, {{"VALOR_ICMS", 0.005}, {"VALOR_CONTABIL", 0}}),
             sai(11, {{"VALOR_ICMS", 0.005}}), sai(11, {{"VALOR_ICMS", 0.005}, {"VALOR_CONTABIL", 0}})},
            {alone("ENTRADA|1102|12", "1000|200.25|0.02|40.89|61.33|10.44", "1000|200.24692|0.02|40.88896|61.33332|10.44454"),
             alone("SAIDA|5102|12", "1000|200|0.01|40|60|9.11", "1000|200|0.01|40|60|9.11")});

        // ---- entries: which notes count
        row("entries left out: cancelled, returned, outside the book period, company not staged, exempt category, "
            "a state missing from the state table (the note's or the property city's), no tax amount with a total",
            {ent(1, {{"DATA_SAIDA_ENTRADA", "2025-01-01 00:00:00"}}), ent(2, {{"DATA_SAIDA_ENTRADA", "2025-01-31 00:00:00"}}),
             ent(3, {{"SITUACAO_NOTA_ENTRADA", "C"}}), ent(4, {{"SITUACAO_NOTA_ENTRADA", "R"}}),
             ent(5, {{"DATA_SAIDA_ENTRADA", "2025-02-01 00:00:00"}, {"DATA_EMISSAO", "2025-01-10 00:00:00"}}),
             ent(6, {{"DATA_SAIDA_ENTRADA", "2024-12-31 00:00:00"}, {"DATA_EMISSAO", "2025-01-10 00:00:00"}}),
             ent(7, {{"CODIGO_EMPRESA", 4}}), ent(8, {{"SEQUENCIAL_CATEGORIA_ENTRADA", 4}}),
             ent(9, {{"UF", "XX"}}), ent(10, {{"ID_PROPRIEDADE_RURAL", 12}}),
             ent(12, {{"BASE_CALCULO_ICMS", 0}, {"VALOR_ICMS", 0}, {"VALOR_ICMS_ISENTAS", 0}, {"VALOR_ICMS_OUTRAS", 0},
                      {"VALOR_COMBATE_POBREZA", 0}, {"VALOR_ICMS_ST", 0}, {"VLR_IPI_ITEM", 0}})},
            {alone("ENTRADA|1102|12", kEnt2L, kEnt2X)});
        // Notes 2 and 3 have full amounts, so counting either would turn the 1000 into 2000.
        row("entries without a category (none, or one the host does not have) are left out, as in the entries "
            "register",
            {ent(1), ent(2, {{"SEQUENCIAL_CATEGORIA_ENTRADA", null}}), ent(3, {{"SEQUENCIAL_CATEGORIA_ENTRADA", 99}})},
            {alone("ENTRADA|1102|12", kEntL, kEntX)});
        // Note 12 of the case on entries left out has the same zero amounts but keeps its total,
        // and is dropped; here the total of 0 lets the note in. The null ICMS is listed as 0, and
        // the line shows because 700 + 0 is above 0.
        row("an entry without tax amounts counts when its total is 0",
            {ent(1, {{"VALOR_CONTABIL", 700}, {"VALOR_TOTAL", 0}, {"BASE_CALCULO_ICMS", 0}, {"VALOR_ICMS", null},
                     {"VALOR_ICMS_ISENTAS", 0}, {"VALOR_ICMS_OUTRAS", 0}, {"VALOR_COMBATE_POBREZA", 0},
                     {"VALOR_ICMS_ST", 0}, {"VLR_IPI_ITEM", 0}})},
            {alone("ENTRADA|1102|12", "700|0|0|0|0|0", "700|0|0|0|0|0")});

        // ---- exits: which notes count
        row("exits left out: cancelled, returned, outside the issue period, company not staged, exempt nature, "
            "CFOP without nature, no ICMS/IPI tax record, order category outside the book; a type 2 item adds "
            "no base nor ICMS; a sub-level CFOP counts under its code",
            {sai(11, {{"DATA_EMISSAO", "2025-01-01 00:00:00"}}),
             sai(11, {{"CODIGO_TIPO_TRIBUTACAO_ICMS", 2}}),
             sai(12, {{"DATA_EMISSAO", "2025-01-31 00:00:00"}, {"CFOP", 5102.1}, {"SEQUENCIAL_CATEGORIA_PEDIDO", null},
                      {"_trib", "2:5102"}}),
             sai(13, {{"SITUACAO_NOTA_SAIDA", "C"}}), sai(14, {{"SITUACAO_NOTA_SAIDA", "R"}}),
             sai(15, {{"DATA_EMISSAO", "2025-02-01 00:00:00"}}), sai(16, {{"DATA_EMISSAO", "2024-12-31 00:00:00"}}),
             sai(17, {{"CODIGO_EMPRESA", 4}}), sai(18, {{"CFOP", 5949}}), sai(19, {{"CFOP", 5555}}),
             sai(20, {{"_trib", ""}}), sai(21, {{"_trib", "3:5102"}}), sai(22, {{"_trib", "null:5102"}}),
             sai(23, {{"SEQUENCIAL_CATEGORIA_PEDIDO", 3}})},
            {alone("SAIDA|5102|12", "3000|200|24|60|90|13.67", "3000|200|24|60|90|13.665")});

        // ---- the state
        row("state PR: an entry's property city decides over its own state; an exit's own state",
            {ent(1, {{"UF", "SC"}, {"ID_PROPRIEDADE_RURAL", 10}}), ent(2, {{"ALIQUOTA_ICMS", 7}, {"UF", "SC"}}),
             ent(3, {{"ALIQUOTA_ICMS", 18}}), sai(11), sai(12, {{"ALIQUOTA_ICMS", 7}, {"UF", "SC"}})},
            {line("ENTRADA|1102|12", kEntL, kEnt2X, kEnt2X), line("ENTRADA|1102|18", kEntL, kEnt2X, kEnt2X),
             alone("SAIDA|5102|12", kSaiL, kSaiX)},
            QStringLiteral("PR"));
        // Property 10 lies in PR, so note 1 does not count for SC despite its own state. Property
        // 11 gives no state, so note 2 falls back to its own SC. The exit has the default state
        // and drops out.
        row("state SC: a property without postal code leaves the entry's own state",
            {ent(1, {{"UF", "SC"}, {"ID_PROPRIEDADE_RURAL", 10}}), ent(2, {{"UF", "SC"}, {"ID_PROPRIEDADE_RURAL", 11}}),
             sai(11)},
            {alone("ENTRADA|1102|12", kEntL, kEntX)}, QStringLiteral("SC"));
        // The null state switches the condition off in both branches: the entry and the exit are
        // listed although their notes carry SC.
        row("no state: every state",
            {ent(1, {{"UF", "SC"}, {"ID_PROPRIEDADE_RURAL", 10}}), sai(11, {{"UF", "SC"}})},
            {alone("ENTRADA|1102|12", kEntL, kEntX), alone("SAIDA|5102|12", kSaiL, kSaiX)}, all);

        // ---- the CFOP list, spliced into both branches
        const Docs fourCfops{ent(1), ent(2, {{"CFOP", 2102}}), sai(11), sai(12, {{"CFOP", 6102}})};
        // Each subtotal covers one note, each total two, so mixing up the two groupings would
        // show. For exits the total substitution is 2 x 4.555 = 9.11.
        row("no CFOP list: every CFOP, a total per register over its CFOPs", fourCfops,
            {line("ENTRADA|1102|12", kEntL, kEntX, kEnt2X), line("ENTRADA|2102|12", kEntL, kEntX, kEnt2X),
             line("SAIDA|5102|12", kSaiL, kSaiX, "2000|200|24|40|60|9.11"),
             line("SAIDA|6102|12", kSaiL, kSaiX, "2000|200|24|40|60|9.11")});
        // The same notes as above, but now each total equals its subtotal: the filter acts before
        // the sums, so codes that are filtered out do not linger in the register's total. Blanks
        // and the order of the codes do not matter.
        row("CFOP list 5102, 1102: those codes of both registers", fourCfops,
            {alone("ENTRADA|1102|12", kEntL, kEntX), alone("SAIDA|5102|12", kSaiL, kSaiX)}, all,
            QStringLiteral(" 5102 , 1102"));
        // The filter has to compare the whole-number code: 1102.1 joins 1102 in one line of 2000,
        // while 2102 and 6102 stay out.
        row("CFOP list 5102, 1102: the notes of their sub-levels 5102.1 and 1102.1 count under them",
            {ent(1), ent(2, {{"CFOP", 1102.1}}), ent(3, {{"CFOP", 2102}}), sai(11),
             sai(12, {{"CFOP", 5102.1}, {"_trib", "1:5102"}}), sai(13, {{"CFOP", 6102}})},
            {alone("ENTRADA|1102|12", kEnt2L, kEnt2X), alone("SAIDA|5102|12", "2000|200|24|40|60|9.11", "2000|200|24|40|60|9.11")},
            all, QStringLiteral("5102,1102"));

        // ---- lines, subtotals, totals, order
        row("lines of one CFOP and rate stay apart when their inner value totals differ, in order of their amounts",
            {ent(1), ent(2, {{"TIPO_TRIBUTACAO_ICMS", 2}, {"VALOR_CONTABIL", 500}}),
             ent(3, {{"TIPO_TRIBUTACAO_ICMS", 3}, {"VALOR_CONTABIL", 1500}})},
            {line("ENTRADA|1102|12", "500|0|0|20.44|30.67|5.22", "3000|100.12346|12.35|61.33344|91.99998|15.66681",
                  "3000|100.12346|12.35|61.33344|91.99998|15.66681"),
             line("ENTRADA|1102|12", kEntL, "3000|100.12346|12.35|61.33344|91.99998|15.66681",
                  "3000|100.12346|12.35|61.33344|91.99998|15.66681"),
             line("ENTRADA|1102|12", "1500|0|0|20.44|30.67|5.22", "3000|100.12346|12.35|61.33344|91.99998|15.66681",
                  "3000|100.12346|12.35|61.33344|91.99998|15.66681")});
        // Here both notes have the value 1000, so they share one line although their taxation
        // types differ. The type 2 note adds exempt, other and substitution but no base or ICMS,
        // which is why the base stays at 100.12 while exempt doubles to 40.89.
        row("... and merge when they are equal",
            {ent(1), ent(2, {{"TIPO_TRIBUTACAO_ICMS", 2}})},
            {alone("ENTRADA|1102|12", "2000|100.12|12.35|40.89|61.33|10.44", "2000|100.12346|12.35|40.88896|61.33332|10.44454")});
        // At rate 7 the sum is -1000 + 12.35, at rate 4 it is 0 + 0, so neither line is listed.
        // The subtotal still takes both in: value 1000 - 1000 + 0 = 0, and base 2 x 100.12346 =
        // 200.24692. Filtering before the sums would leave 1000 there.
        row("lines with value plus ICMS 0 or less are not listed but count in the subtotal and total",
            {ent(1), ent(2, {{"ALIQUOTA_ICMS", 7}, {"VALOR_CONTABIL", -1000}}),
             ent(3, {{"ALIQUOTA_ICMS", 4}, {"VALOR_CONTABIL", 0}, {"VALOR_TOTAL", 0}, {"BASE_CALCULO_ICMS", 0},
                     {"VALOR_ICMS", 0}, {"VALOR_ICMS_ISENTAS", 0}, {"VALOR_ICMS_OUTRAS", 0},
                     {"VALOR_COMBATE_POBREZA", 0}, {"VALOR_ICMS_ST", 0}, {"VLR_IPI_ITEM", 0}})},
            {line("ENTRADA|1102|12", kEntL, "0|200.24692|24.7|40.88896|61.33332|10.44454",
                  "0|200.24692|24.7|40.88896|61.33332|10.44454")});
        // Both registers have code 1602 here. Sorting by code first would put the exit before
        // entry 2102, and grouping by code alone would give 1602 a subtotal of 2000.
        row("an exit with an entry code stays in its register, after every entry, with its own subtotal",
            {ent(1, {{"CFOP", 1602}}), sai(11, {{"CFOP", 1602}}), ent(2, {{"CFOP", 2102}})},
            {line("ENTRADA|1602|12", kEntL, kEntX, kEnt2X), line("ENTRADA|2102|12", kEntL, kEntX, kEnt2X),
             alone("SAIDA|1602|12", kSaiL, kSaiX)});
        // The notes are given out of order, so the order must come from the query. The three rates
        // of 1102 share a subtotal of 3 x 100.12346 = 300.37038, and the register's total adds
        // 2102 for 4 x 100.12346 = 400.49384. A null rate appears as "-" and still counts in both.
        row("ordered by register, CFOP, rate (no rate last)",
            {sai(11, {{"CFOP", 6102}, {"ALIQUOTA_ICMS", 18}}), ent(1, {{"ALIQUOTA_ICMS", null}}),
             ent(2, {{"ALIQUOTA_ICMS", 7}}), ent(3, {{"CFOP", 2102}}), ent(4)},
            {line("ENTRADA|1102|7", kEntL, "3000|300.37038|37.05|61.33344|91.99998|15.66681",
                  "4000|400.49384|49.4|81.77792|122.66664|20.88908"),
             line("ENTRADA|1102|12", kEntL, "3000|300.37038|37.05|61.33344|91.99998|15.66681",
                  "4000|400.49384|49.4|81.77792|122.66664|20.88908"),
             line("ENTRADA|1102|-", kEntL, "3000|300.37038|37.05|61.33344|91.99998|15.66681",
                  "4000|400.49384|49.4|81.77792|122.66664|20.88908"),
             line("ENTRADA|2102|12", kEntL, kEntX, "4000|400.49384|49.4|81.77792|122.66664|20.88908"),
             alone("SAIDA|6102|18", kSaiL, kSaiX)});

        // ---- the period is not checked
        row("reversed period: no rows", {ent(1), sai(11)}, {}, all, {}, jan31, jan1);
        // The notes are dated in January, so nothing falls into March. The report gives no rows at
        // all, not a line of zeros.
        row("empty period: no rows", {ent(1), sai(11)}, {}, all, {}, QDate(2025, 3, 1), QDate(2025, 3, 31));
    }

    // Compares the whole list, so an extra row, a missing one or a different order fails as well
    // as a wrong amount. The notes have to be written before run(), into the tables init() has
    // just emptied.
    void rows()
    {
        QFETCH(Docs, docs);
        QFETCH(QVariant, uf);
        QFETCH(QString, cfops);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(QStringList, expected);
        m_fx->insertDocs(docs);
        QCOMPARE(run(from, to, uf, cfops), expected);
    }

    // The columns the layout reads, and the period repeated on every row.
    void columns()
    {
        m_fx->insertDocs({ent(1), sai(11)});
        const QString sql = karvo::aliquotacfop::designSql(QStringLiteral("q_relatorio")).join(u'\n');
        QSqlQuery q = m_fx->session().exec(sql, {{"DATA_INICIAL", QDate(2025, 1, 1)}, {"DATA_FINAL", QDate(2025, 1, 31)}});
        // Three keys, six listed amounts, six subtotals, six totals and two dates make 23 columns.
        // The order counts too, since run() cuts each row by position after the 21st field.
        QCOMPARE(Fixture::columns(q),
                 (QStringList{"REGISTRO", "CFOP", "ALIQUOTA", "VALOR_TOTAL", "BASE_CALCULO", "VALOR_ICMS", "ISENTAS",
                              "OUTRAS", "SUBSTITUICAO", "SUBTOTAL_VALOR_TOTAL", "SUBTOTAL_BASE_CALCULO",
                              "SUBTOTAL_VALOR_ICMS", "SUBTOTAL_ISENTAS", "SUBTOTAL_OUTRAS", "SUBTOTAL_SUBSTITUICAO",
                              "TOTAL_VALOR_TOTAL", "TOTAL_BASE_CALCULO", "TOTAL_VALOR_ICMS", "TOTAL_ISENTAS",
                              "TOTAL_OUTRAS", "TOTAL_SUBSTITUICAO", "P_DATA_INICIAL", "P_DATA_FINAL"}));
        const QStringList rows = Fixture::rowsText(q);
        // One line per register. Without this the loop below would pass on an empty result without
        // checking anything.
        QCOMPARE(rows.size(), 2);
        for (const QString &r : rows)
            QVERIFY2(r.endsWith(QStringLiteral("|2025-01-01 00:00:00|2025-01-31 00:00:00")), qPrintable(r));
    }

    // Both registers' lines are read from an index alone, never from the
    // table, with or without the CFOP list: every step of the embedded
    // engine's plan on the lines names a covering index, among them the
    // entries' by book date and the exits' by date of issue. (The server
    // plans for itself.)
    void linesFromACoveringIndex_data()
    {
        QTest::addColumn<QString>("cfops");
        QTest::newRow("every CFOP") << QString();
        QTest::newRow("CFOPs 1102, 5102") << QStringLiteral("1102,5102");
    }

    // Asks the embedded engine for its plan of the same query text, with and without the filter,
    // since the added condition could lead it to other indexes. The result is a text that names
    // the offending step, or is empty when the plan is as wanted.
    void linesFromACoveringIndex()
    {
        // QSKIP leaves the function and reports the row as skipped, not as passed.
        if (servertest::onServer())
            QSKIP("the server chooses its own plan");
        QFETCH(QString, cfops);
        // Some notes, so that the plan is that of tables with lines.
        m_fx->insertDocs({ent(1), ent(2, {{"CODIGO_EMPRESA", 2}}), sai(11), sai(12, {{"CODIGO_EMPRESA", 2}})});
        QString sql = karvo::aliquotacfop::designSql(QStringLiteral("q_relatorio")).join(u'\n');
        // The filter takes the codes as they are here, because the row already has them in the
        // form parseCfopList() returns: digits and commas without blanks.
        if (!cfops.isEmpty())
            sql.replace(karvo::aliquotacfop::kFiltroPlaceholder, karvo::aliquotacfop::cfopFilterSql(cfops));
        const QStringList plan = karvo::sql::OracleEngine::plan(
            m_fx->session().db(), sql,
            {{"DATA_INICIAL", QDate(2025, 1, 1)}, {"DATA_FINAL", QDate(2025, 1, 31)}, {"UF", QVariant()}});
        // Picks the plan steps to judge: those on the alias N, and those that name one of the two
        // tables of item lines. The word boundary after N keeps longer aliases that begin with N
        // out.
        static const QRegularExpression onLines(QStringLiteral("\\b(SCAN|SEARCH) N\\b|NOTA_(ENTRADA|SAIDA)_ITEM_ICMS"));
        const QString fault = coveringplan::fault(plan, onLines,
                                                  {QStringLiteral("KARVO_FIS.NOTA_ENTRADA_ITEM_ICMS_LIVRO"),
                                                   QStringLiteral("KARVO_FIS.NOTA_SAIDA_ITEM_ICMS_EMISSAO")});
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The placeholder stands once in each branch, alone on its line.
    void placeholder()
    {
        // Collects whole trimmed lines rather than counting matches, so SQL sharing a line with
        // the placeholder fails the comparison, and so does a lost or third placeholder. Losing
        // one would make the CFOP list silently act on a single register.
        const QStringList lines = karvo::aliquotacfop::designSql(QStringLiteral("q_relatorio"));
        QStringList found;
        for (const QString &l : lines)
            if (l.contains(karvo::aliquotacfop::kFiltroPlaceholder))
                found << l.trimmed();
        QCOMPARE(found, (QStringList{"/*FILTRO*/", "/*FILTRO*/"}));
    }

    // An empty text or one of blanks only means "no list" and is accepted, but an empty entry next
    // to a comma is refused. For a refused list the codes column is empty even when other entries
    // are good, as in "5102,51a2".
    void cfopList_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("codes");
        QTest::addColumn<QString>("refused");   // the entry the message names; empty: accepted
        QTest::newRow("empty") << "" << "" << "";
        QTest::newRow("blanks") << "   " << "" << "";
        QTest::newRow("one") << "5102" << "5102" << "";
        // Entries are trimmed and written back as plain numbers, so 01102 comes out as 1102 and
        // the order is kept.
        QTest::newRow("blanks around entries, leading zero") << " 5102 ,01102 " << "5102,1102" << "";
        QTest::newRow("a sign") << "+5102" << "5102" << "";
        QTest::newRow("empty entry between commas") << "5102,,1102" << "" << "vazio";
        QTest::newRow("trailing comma") << "5102," << "" << "vazio";
        QTest::newRow("decimal") << "5102.1" << "" << "\"5102.1\"";
        // Only blanks around an entry are dropped. One inside it makes the entry invalid instead
        // of joining the digits to 51021.
        QTest::newRow("decimal comma inside an entry") << "5102 1" << "" << "\"5102 1\"";
        QTest::newRow("letters") << "5102,51a2" << "" << "\"51a2\"";
        // The codes become part of the SQL text and are not bound as parameters, so anything but a
        // number has to stop here. The text has no comma, so it is a single entry and is quoted
        // whole.
        QTest::newRow("SQL") << "5102) OR (1=1" << "" << "\"5102) OR (1=1\"";
        // 22 digits exceed a 64-bit integer, whose largest value has 19, so digits alone are not
        // enough to be accepted.
        QTest::newRow("too long for a number") << "1234567890123456789012" << "" << "\"1234567890123456789012\"";
    }

    // The codes are compared for refused lists too: they must come back empty, so a caller cannot
    // filter by the valid part of a bad list.
    void cfopList()
    {
        QFETCH(QString, text);
        QFETCH(QString, codes);
        QFETCH(QString, refused);
        const karvo::aliquotacfop::CfopList list = parseCfopList(text);
        QCOMPARE(list.codes, codes);
        QCOMPARE(list.ok(), refused.isEmpty());
        if (!refused.isEmpty())
            QVERIFY2(list.error.contains(refused), qPrintable(list.error));
    }

    // The refusal is worded in the session's language.
    void cfopListRefusalInSessionLanguage_data()
    {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("start");
        QTest::newRow("pt") << 1 << "Lista de CFOPs inválida: \"51a2\"";
        QTest::newRow("es") << 2 << "Lista de CFOP no válida: \"51a2\"";
        QTest::newRow("en") << 3 << "Invalid CFOP list: \"51a2\"";
    }

    // Installs a dispatcher for one call and compares the start of the message, which holds the
    // translated wording and the quoted entry.
    void cfopListRefusalInSessionLanguage()
    {
        QFETCH(int, language);
        QFETCH(QString, start);
        karvo::LanguageDispatcher dispatcher;
        QVERIFY(dispatcher.setActiveLanguage(language));
        karvo::LanguageDispatcher::setCurrent(&dispatcher);
        const QString error = parseCfopList(QStringLiteral("5102,51a2")).error;
        // Must come before the check, since a failing QVERIFY2 returns at once. The dispatcher is
        // a local variable, and the current pointer would otherwise outlive it and be used by
        // later tests.
        karvo::LanguageDispatcher::setCurrent(nullptr);
        QVERIFY2(error.startsWith(start), qPrintable(error));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// here, after the class.
QTEST_MAIN(TestAliquotaCfopQueries)
#include "tst_aliquotacfop_queries.moc"
