// The by-state queries on a small host database. Each case writes a few
// notes and states the rows the report must show; the expected numbers follow
// from the notes by the reports' rules (value tables, state of a note,
// rounding), worked out by hand.
//
// Entry defaults (bystatefixture.h), each exactly half-way at the place it is
// rounded to: base 100.12345, ICMS 12.385, exempt 20.44445, other 30.66665,
// poverty fund 4.11105, substitution 5.22225, IPI 6.33365, accounting value
// 1000; rounded half away from zero to 4 decimals: 100.1235, 12.385, 20.4445,
// 30.6667, 4.1111, 5.2223, 6.3337; the ICMS to 2 decimals: 12.39. Exit
// defaults: base 100, ICMS 12, exempt 20, other 30, IPI 6, accounting value 1000.

#include "bystatefixture.h"

#include "platform/app/exception.h"

#include <QtTest>


using namespace bystatetest;

namespace {

// Entries, general report: UF|VALOR_TOTAL|TRIBUTADAS|ICMS|ISENTAS|OUTRAS|IPI|DIFERENCA|SUBSTITUICAO
// A plain note (T = 1, origin "N", IPI type 1): every amount rounded to 4
// decimals except the other values, which are taken as they are.
const QString kEntPlain = QStringLiteral("1000|100.1235|12.385|20.4445|30.66665|6.3337|4.1111|5.2223");
// Entries by CFOP: VALOR_TOTAL|TRIBUTADAS|ICMS|ISENTAS|OUTRAS|IPI|SUBSTITUICAO of a plain
// note: sums as they are, ICMS rounded to 2 decimals, IPI to 4.
const QString kNatPlain = QStringLiteral("1000|100.12345|12.39|20.44445|30.66665|6.3337|5.22225");
// Exits: VALOR_TOTAL|TRIBUTADAS|ICMS|ISENTAS|OUTRAS|IPI of a plain note.
const QString kSaiPlain = QStringLiteral("1000|100|12|20|30|6");

} // namespace

// Runs the by-state report queries against one shared database fixture and compares their rows, as
// text, with rows worked out by hand. The _data slots fill tables of notes, expected rows and
// period; QTest calls the matching slot once per table row, and check() inserts the notes, runs
// the query and compares. The fixture is built once, and init() clears the notes before each table
// row, so cases can reuse note numbers while the suppliers, clients, properties and companies
// stay. A test that changes anything besides notes has to put it back itself. The last slots need
// no notes: they check the company lookups, the query texts and the refusal of unknown names.
class TestByStateQueries : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Fixture> m_fx;

    // These names and types are a contract with row() and check(): row() streams its values in
    // this order, and QFETCH finds them by exact name and type. A change here has to be made in
    // all three places.
    void addColumns()
    {
        QTest::addColumn<Docs>("docs");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
    }
    // Adds one case to the table of the running _data slot, so addColumns() must come first. The
    // default period is January 2025, which is why most cases give no dates and why the notes
    // meant to be left out are dated 2024-12-31 or 2025-02-01.
    static void row(const char *name, const Docs &docs, const QStringList &expected,
                    QDate from = QDate(2025, 1, 1), QDate to = QDate(2025, 1, 31))
    {
        QTest::newRow(name) << docs << expected << from << to;
    }

    // Every query sets its order: the rows must come as listed.
    void check(const QString &query)
    {
        QFETCH(Docs, docs);
        QFETCH(QStringList, expected);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        m_fx->insertDocs(docs);
        // The comparison covers order as well as content, because both sides are lists. On a
        // failure QCOMPARE returns from check() only, not from the calling slot, so the slots that
        // use it do nothing afterwards.
        QCOMPARE(m_fx->run(query, from, to), expected);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_fx = std::make_unique<Fixture>();
        m_fx->createReferenceRows();
    }
    // QTest calls this before each table row, not just before each slot. Without it the notes of
    // one case would add to the sums of the next.
    void init() { m_fx->clearNotes(); }
    void cleanupTestCase() { m_fx.reset(); }

    // ------------------------------------------------------------------ entries, general
    void entradaGeral_data()
    {
        addColumns();
        // A default-constructed QVariant is null; the cases use it to write NULL into a column in
        // place of the fixture's default.
        const QVariant null;
        // The value table: T, origin O, L (company 1: 0; company 2: no row,
        // read as 1), D (category 2), Q (ICMS tax records of the note).
        row("T1, O not F: everything, other values unrounded", {entrada(1)}, {"SC|" + kEntPlain});
        // The other values 30.66665 appear here as 30.6667, while the plain note above keeps all
        // five decimals: this branch of the value table rounds them and the one for O not F does
        // not.
        row("T1, O=F, L=0, D=0, Q=1: no base nor ICMS; exempt; other rounded; no IPI",
            {entrada(1, {{"ORIGEM_NOTA_ENTRADA", "F"}})}, {"SC|1000|0|0|20.4445|30.6667|0|4.1111|5.2223"});
        // "_trib" lists the tax record types of the note: "1,1" is two ICMS records, so Q is 2 and
        // the exempt 20.4445 becomes 0. The other values do not depend on Q and stay.
        row("Q=2 drops the exempt value",
            {entrada(1, {{"ORIGEM_NOTA_ENTRADA", "F"}, {"_trib", "1,1"}})}, {"SC|1000|0|0|0|30.6667|0|4.1111|5.2223"});
        // The single record is of type 2, so Q is 0, yet the note stays in the report. With no
        // record at all, or with type 3 alone, it would be left out, as the last case of this
        // table shows.
        row("Q=0 (IPI record only) drops the exempt value",
            {entrada(1, {{"ORIGEM_NOTA_ENTRADA", "F"}, {"_trib", "2"}})}, {"SC|1000|0|0|0|30.6667|0|4.1111|5.2223"});
        // Compared with D=0, category 2 brings in base and ICMS and takes out the other values;
        // the exempt value is the same in both.
        row("T1, O=F, L=0, D=1: base, ICMS, exempt; no other, no IPI",
            {entrada(1, {{"ORIGEM_NOTA_ENTRADA", "F"}, {"SEQUENCIAL_CATEGORIA_ENTRADA", 2}})},
            {"SC|1000|100.1235|12.385|20.4445|0|0|4.1111|5.2223"});
        // Company 2 has no row to read L from. Reading that as 1 shows in the IPI of 6.3337, which
        // is 0 for company 1 in the case before.
        row("T1, O=F, L null read as 1: base, ICMS, exempt, IPI; no other",
            {entrada(1, {{"ORIGEM_NOTA_ENTRADA", "F"}, {"CODIGO_EMPRESA", 2}})},
            {"SC|1000|100.1235|12.385|20.4445|0|6.3337|4.1111|5.2223"});
        // Same note as the case before but for T: base and ICMS fall to 0 and the other values
        // appear, so T=3 alone decides the other values here.
        row("T3, O=F, L not 0: other rounded by the T=3 rule",
            {entrada(1, {{"ORIGEM_NOTA_ENTRADA", "F"}, {"CODIGO_EMPRESA", 2}, {"TIPO_TRIBUTACAO_ICMS", 3}})},
            {"SC|1000|0|0|20.4445|30.6667|6.3337|4.1111|5.2223"});
        row("T3, O null: only the T=3 rule holds",
            {entrada(1, {{"ORIGEM_NOTA_ENTRADA", null}, {"TIPO_TRIBUTACAO_ICMS", 3}})},
            {"SC|1000|0|0|0|30.6667|0|4.1111|5.2223"});
        // In SQL a comparison with NULL is neither true nor false, so O = 'F' and O <> 'F' both
        // fail and the amounts that depend on O are 0. The poverty fund and the substitution do
        // not depend on O and remain.
        row("T1, O null satisfies neither O test",
            {entrada(1, {{"ORIGEM_NOTA_ENTRADA", null}})}, {"SC|1000|0|0|0|0|0|4.1111|5.2223"});
        row("T2, O not F: no base nor ICMS; IPI by the IPI type",
            {entrada(1, {{"TIPO_TRIBUTACAO_ICMS", 2}})}, {"SC|1000|0|0|20.4445|30.66665|6.3337|4.1111|5.2223"});
        // The general report takes the IPI by its own taxation type. The report by CFOP ignores
        // that type and goes by the ICMS one, so the same note keeps its IPI there.
        row("IPI type 2: no IPI",
            {entrada(1, {{"TIPO_TRIBUTACAO_IPI", 2}})}, {"SC|1000|100.1235|12.385|20.4445|30.66665|0|4.1111|5.2223"});
        row("null amounts read as 0",
            {entrada(1, {{"VALOR_ICMS_ISENTAS", null}, {"VALOR_COMBATE_POBREZA", null}, {"VALOR_ICMS_ST", null}})},
            {"SC|1000|100.1235|12.385|0|30.66665|6.3337|0|0"});

        // The state of a note.
        row("supplier without state: the client's",
            {entrada(1, {{"CODIGO_FORNECEDOR", 101}, {"CODIGO_CLIENTE", 200}})}, {"RS|" + kEntPlain});
        row("no supplier: the client's", {entrada(1, {{"CODIGO_FORNECEDOR", null}, {"CODIGO_CLIENTE", 201}})},
            {"MG|" + kEntPlain});
        // The three possible sources differ on purpose: property 10 gives PR, the default supplier
        // SC and client 201 MG. The result therefore shows which one wins.
        row("rural property: its city's state, not the supplier's",
            {entrada(1, {{"ID_PROPRIEDADE_RURAL", 10}, {"CODIGO_CLIENTE", 201}})}, {"PR|" + kEntPlain});
        // Once a note names a property there is no falling back: the default supplier's SC is not
        // used, and the state stays empty, written "-" in the expected rows.
        row("property without postal code: no state", {entrada(1, {{"ID_PROPRIEDADE_RURAL", 11}})}, {"-|" + kEntPlain});
        // State XX is listed as it stands. The report by CFOP drops such a note instead.
        row("property in a state missing from the state table is kept",
            {entrada(1, {{"ID_PROPRIEDADE_RURAL", 12}})}, {"XX|" + kEntPlain});
        row("neither supplier nor client state", {entrada(1, {{"CODIGO_FORNECEDOR", 101}})}, {"-|" + kEntPlain});

        // Items, notes, states.
        row("identical items of a note count once; notes of a state add up",
            {entrada(1), entrada(1), entrada(2, {{"VALOR_CONTABIL", 500}}), entrada(3, {{"CODIGO_FORNECEDOR", 101},
                                                                                        {"CODIGO_CLIENTE", 200}})},
            {"RS|" + kEntPlain, "SC|1500|200.247|24.77|40.889|61.3333|12.6674|8.2222|10.4446"});
        // The base differs, so the two items no longer collapse into one: 100.1235 + 50 =
        // 150.1235, and the ICMS is 2 x 12.385 = 24.77. The accounting value belongs to the note
        // and stays 1000.
        row("differing items of a note add up; the accounting value once",
            {entrada(1), entrada(1, {{"BASE_CALCULO_ICMS", 50}})},
            {"SC|1000|150.1235|24.77|40.889|61.3333|12.6674|8.2222|10.4446"});
        // 0.00004 and 0.00003 each round to 0, so the base is 0; rounding the sum 0.00007 would
        // give 0.0001. The two bases must differ, or the items would count as one and the case
        // would prove nothing.
        row("each item rounded before the sum",
            {entrada(1, {{"BASE_CALCULO_ICMS", 0.00004}, {"VALOR_ICMS", 0}, {"VALOR_ICMS_ISENTAS", 0},
                         {"VALOR_ICMS_OUTRAS", 0}, {"VALOR_COMBATE_POBREZA", 0}, {"VALOR_ICMS_ST", 0}, {"VLR_IPI_ITEM", 0}}),
             entrada(1, {{"BASE_CALCULO_ICMS", 0.00003}, {"VALOR_ICMS", 0}, {"VALOR_ICMS_ISENTAS", 0},
                         {"VALOR_ICMS_OUTRAS", 0}, {"VALOR_COMBATE_POBREZA", 0}, {"VALOR_ICMS_ST", 0}, {"VLR_IPI_ITEM", 0}})},
            {"SC|1000|0|0|0|0|0|0|0"});
        // Note 1 has a total of 0 and is kept with its accounting value of 700. Note 2 keeps the
        // default total and is dropped; it lies in RS, so it would show as a line of its own if it
        // were counted.
        row("a note without any tax amount counts only when its total is 0",
            {entrada(1, {{"VALOR_CONTABIL", 700}, {"VALOR_TOTAL", 0}, {"BASE_CALCULO_ICMS", 0}, {"VALOR_ICMS", null},
                         {"VALOR_ICMS_ISENTAS", 0}, {"VALOR_ICMS_OUTRAS", 0}, {"VALOR_COMBATE_POBREZA", 0},
                         {"VALOR_ICMS_ST", 0}, {"VLR_IPI_ITEM", 0}}),
             entrada(2, {{"CODIGO_FORNECEDOR", 101}, {"CODIGO_CLIENTE", 200}, {"BASE_CALCULO_ICMS", 0},
                         {"VALOR_ICMS", 0}, {"VALOR_ICMS_ISENTAS", 0}, {"VALOR_ICMS_OUTRAS", 0},
                         {"VALOR_COMBATE_POBREZA", 0}, {"VALOR_ICMS_ST", 0}, {"VLR_IPI_ITEM", 0}})},
            {"SC|700|0|0|0|0|0|0|0"});
        // Notes 1 and 2 sit on the edges of the period and make up the whole result: 2 x 1000 and
        // 2 x 100.1235 = 200.247. Each of the others breaks one condition: situation, category,
        // tax records, date or company.
        row("notes outside the report are left out; the period's first and last days count",
            {entrada(1, {{"DATA_SAIDA_ENTRADA", "2025-01-01 00:00:00"}}),
             entrada(2, {{"DATA_SAIDA_ENTRADA", "2025-01-31 00:00:00"}}),
             entrada(3, {{"SITUACAO_NOTA_ENTRADA", "C"}}), entrada(4, {{"SITUACAO_NOTA_ENTRADA", "R"}}),
             entrada(5, {{"SEQUENCIAL_CATEGORIA_ENTRADA", 3}}), entrada(6, {{"SEQUENCIAL_CATEGORIA_ENTRADA", 4}}),
             entrada(7, {{"_trib", ""}}), entrada(8, {{"_trib", "3"}}),
             entrada(9, {{"DATA_SAIDA_ENTRADA", "2025-02-01 00:00:00"}}),
             entrada(10, {{"DATA_SAIDA_ENTRADA", "2024-12-31 00:00:00"}}), entrada(11, {{"CODIGO_EMPRESA", 4}})},
            {"SC|2000|200.247|24.77|40.889|61.3333|12.6674|8.2222|10.4446"});
    }
    void entradaGeral() { check(QStringLiteral("entrada_q_geral")); }

    // ------------------------------------------------------------------ entries, by CFOP
    void entradaNatureza_data()
    {
        addColumns();
        const QVariant null;
        // NATUREZA|CODIGO_NATUREZA_OPERACAO|UF|amounts; the state is the note's own.
        row("T1, O not F; the note's own state, not the supplier's", {entrada(1)}, {"11| 1102|PR|" + kNatPlain});
        // The other values stay 30.66665 here, where the general report rounds them to 30.6667 for
        // the same note.
        row("T1, O=F, L=0, D=0, Q=1: exempt and other",
            {entrada(1, {{"ORIGEM_NOTA_ENTRADA", "F"}})}, {"11| 1102|PR|1000|0|0|20.44445|30.66665|0|5.22225"});
        row("Q=2 drops the exempt value",
            {entrada(1, {{"ORIGEM_NOTA_ENTRADA", "F"}, {"_trib", "1,1"}})}, {"11| 1102|PR|1000|0|0|0|30.66665|0|5.22225"});
        row("T2, O=F, L=0, D=0: other values need T=1 here",
            {entrada(1, {{"ORIGEM_NOTA_ENTRADA", "F"}, {"TIPO_TRIBUTACAO_ICMS", 2}})},
            {"11| 1102|PR|1000|0|0|20.44445|0|0|5.22225"});
        row("T3, O null: other values by T=3",
            {entrada(1, {{"ORIGEM_NOTA_ENTRADA", null}, {"TIPO_TRIBUTACAO_ICMS", 3}})},
            {"11| 1102|PR|1000|0|0|0|30.66665|0|5.22225"});
        row("T1, O=F, L=0, D=1", {entrada(1, {{"ORIGEM_NOTA_ENTRADA", "F"}, {"SEQUENCIAL_CATEGORIA_ENTRADA", 2}})},
            {"11| 1102|PR|1000|100.12345|12.39|20.44445|0|0|5.22225"});
        row("T1, O=F, L null read as 1", {entrada(1, {{"ORIGEM_NOTA_ENTRADA", "F"}, {"CODIGO_EMPRESA", 2}})},
            {"11| 1102|PR|1000|100.12345|12.39|20.44445|0|6.3337|5.22225"});
        // Note 1 has IPI type 2 and still shows its IPI; note 2 has ICMS type 2 and loses it.
        // Their states differ so that each gets its own line.
        row("IPI follows the ICMS taxation type",
            {entrada(1, {{"TIPO_TRIBUTACAO_IPI", 2}}),
             entrada(2, {{"UF", "SC"}, {"TIPO_TRIBUTACAO_ICMS", 2}})},
            {"11| 1102|PR|" + kNatPlain, "11| 1102|SC|1000|0|0|20.44445|30.66665|0|5.22225"});
        // ICMS: 12.346 rounds to 12.35 per item, 24.7 in all, while rounding the sum 24.692 would
        // give 24.69. IPI: 0.00004 rounds to 0 twice, while the sum 0.00008 would give 0.0001. The
        // items are identical and both count, base 200, unlike in the general report.
        row("ICMS rounded to 2 and IPI to 4 decimals per item before the sum",
            {entrada(1, {{"BASE_CALCULO_ICMS", 100}, {"VALOR_ICMS", 12.346}, {"VALOR_ICMS_ISENTAS", 0},
                         {"VALOR_ICMS_OUTRAS", 0}, {"VALOR_ICMS_ST", 0}, {"VLR_IPI_ITEM", 0.00004}}),
             entrada(1, {{"BASE_CALCULO_ICMS", 100}, {"VALOR_ICMS", 12.346}, {"VALOR_ICMS_ISENTAS", 0},
                         {"VALOR_ICMS_OUTRAS", 0}, {"VALOR_ICMS_ST", 0}, {"VLR_IPI_ITEM", 0.00004}})},
            {"11| 1102|PR|1000|200|24.7|0|0|0|0"});
        // Notes 2 and 3 both end in state XX, one by its own field and one by property 12, and
        // both vanish. Note 4 has SC written on it, but property 11 overrides that with no state,
        // and that line sorts last.
        row("property: its city's state; no postal code: no state; a state missing from the state table drops the note",
            {entrada(1, {{"UF", "SC"}, {"ID_PROPRIEDADE_RURAL", 10}}), entrada(2, {{"UF", "XX"}}),
             entrada(3, {{"ID_PROPRIEDADE_RURAL", 12}}), entrada(4, {{"UF", "SC"}, {"ID_PROPRIEDADE_RURAL", 11}})},
            {"11| 1102|PR|" + kNatPlain, "11| 1102|-|" + kNatPlain});
        // 1102.5 is cut to 1102 and joins note 3, so that line holds two notes: ICMS 2 x 12.39 =
        // 24.78. PR comes first although its family 19 is higher than 11, because the state is the
        // first sort key.
        row("lines by state, CFOP family and truncated CFOP, in that order",
            {entrada(1, {{"UF", "SC"}, {"CFOP", 2102}}), entrada(2, {{"UF", "SC"}, {"CFOP", 1102.5}}),
             entrada(3, {{"UF", "SC"}}), entrada(4, {{"CFOP", 1949}})},
            {"19| 1949|PR|" + kNatPlain, "11| 1102|SC|2000|200.2469|24.78|40.8889|61.3333|12.6674|10.4445",
             "21| 2102|SC|" + kNatPlain});
        row("notes outside the report are left out",
            {entrada(1), entrada(2, {{"SITUACAO_NOTA_ENTRADA", "C"}}), entrada(3, {{"SITUACAO_NOTA_ENTRADA", "R"}}),
             entrada(4, {{"DATA_SAIDA_ENTRADA", "2025-02-01 00:00:00"}}), entrada(5, {{"CODIGO_EMPRESA", 4}}),
             entrada(6, {{"_trib", ""}}), entrada(7, {{"SEQUENCIAL_CATEGORIA_ENTRADA", 3}})},
            {"11| 1102|PR|" + kNatPlain});
    }
    void entradaNatureza() { check(QStringLiteral("entrada_q_natureza")); }

    // ------------------------------------------------------------------ exits, general
    void saidaGeral_data()
    {
        addColumns();
        const QVariant null;
        // UF|VALOR_TOTAL|TRIBUTADAS|ICMS|ISENTAS|OUTRAS|IPI
        row("a plain note: taxes and accounting value", {saida(1)}, {"PR|" + kSaiPlain});
        // The second line has ICMS type 2, so its base of 50 and ICMS of 5 are ignored, while its
        // exempt, other and IPI amounts still double the totals. Both lines carry the accounting
        // value 1000, which counts once.
        row("base and ICMS only from ICMS type 1 lines; one accounting value once",
            {saida(1), saida(1, {{"CODIGO_TIPO_TRIBUTACAO_ICMS", 2}, {"BASE_CALCULO_ICMS", 50}, {"VALOR_ICMS", 5}})},
            {"PR|1000|100|12|40|60|12"});
        // 1000 and 500 differ, so both count: 1500. Equal values on two lines of a note count
        // once, as in the case before.
        row("each distinct accounting value of a note counts",
            {saida(1), saida(1, {{"VALOR_CONTABIL", 500}})}, {"PR|1500|200|24|40|60|12"});
        row("no order category: taxes but no accounting value",
            {saida(1, {{"SEQUENCIAL_CATEGORIA_PEDIDO", null}})}, {"PR|0|100|12|20|30|6"});
        // An empty "_trib" means no taxation row. Category 2 still brings in the accounting value,
        // but there is nothing to take the taxes from.
        row("complement without taxation row: the accounting value only",
            {saida(1, {{"SEQUENCIAL_CATEGORIA_PEDIDO", 2}, {"_trib", ""}})}, {"PR|1000|0|0|0|0|0"});
        row("special CFOP: value through its own branch",
            {saida(1, {{"CFOP", 5124}})}, {"PR|" + kSaiPlain});
        // The entries of "_trib" are type:nature. The note's value comes in once by the special
        // CFOP's own branch and once by the row of nature 5102, hence 2000; the taxes are not
        // doubled.
        row("special CFOP with a taxation row of another nature counts twice",
            {saida(1, {{"CFOP", 5925}, {"_trib", "1:5925,1:5102"}})}, {"PR|2000|100|12|20|30|6"});
        // The notes lie in three states so that each CFOP has its own line; in a single sum, a
        // value lost for one could be hidden by one counted twice for another.
        row("each special CFOP of a plain note: its value once, by its own branch",
            {saida(1, {{"CFOP", 5124}}), saida(2, {{"CFOP", 5125}, {"UF", "SC"}}), saida(3, {{"CFOP", 5925}, {"UF", "MG"}})},
            {"MG|" + kSaiPlain, "PR|" + kSaiPlain, "SC|" + kSaiPlain});
        // This note meets two conditions, special CFOP and category 2. The 1000 shows that the
        // branches exclude each other here, unlike in the case of two natures above.
        row("special CFOP on a complement: once, by the complement",
            {saida(1, {{"CFOP", 5125}, {"SEQUENCIAL_CATEGORIA_PEDIDO", 2}})}, {"PR|" + kSaiPlain});
        // Type null is treated as 0 and the note is listed in full. Note 2 has only a type 3 row,
        // so no SC line appears.
        row("tax type null reads 0; tax type 3 alone leaves the note out",
            {saida(1, {{"_trib", "null:5102"}}), saida(2, {{"UF", "SC"}, {"_trib", "3:5102"}})}, {"PR|" + kSaiPlain});
        // The taxation row names 5102, not the line's 5949: that brings in the accounting value,
        // while the line's taxes stay 0.
        row("CFOP exempt from accounting value: value by the taxation row's nature only",
            {saida(1, {{"CFOP", 5949}, {"_trib", "1:5102"}})}, {"PR|1000|0|0|0|0|0"});
        row("notes outside the report are left out",
            {saida(1, {{"DATA_EMISSAO", "2025-01-31 00:00:00"}}), saida(2, {{"SITUACAO_NOTA_SAIDA", "C"}}),
             saida(3, {{"SITUACAO_NOTA_SAIDA", "R"}}), saida(4, {{"SEQUENCIAL_CATEGORIA_PEDIDO", 3}}),
             saida(5, {{"CODIGO_EMPRESA", 4}}), saida(6, {{"DATA_EMISSAO", "2024-12-31 00:00:00"}}),
             saida(7, {{"DATA_EMISSAO", "2025-02-01 00:00:00"}})},
            {"PR|" + kSaiPlain});

        // The state of a note.
        row("loose note: its property's state", {saida(1, {{"ID_PROPRIEDADE_RURAL", 30}})}, {"GO|" + kSaiPlain});
        // vendaPdv(900, 31, 1) links note 1 to a sale whose property 31 lies in MT, and that state
        // replaces the PR written on the note.
        row("sales note: the sale's property's state", {saida(1), vendaPdv(900, 31, 1)}, {"MT|" + kSaiPlain});
        // Properties 30 and 32 are different but both in GO, so the note still has one state. Two
        // different states make the query fail, see saidaTwoPropertyStates.
        row("both ways in one state", {saida(1, {{"ID_PROPRIEDADE_RURAL", 30}}), vendaPdv(900, 32, 1)},
            {"GO|" + kSaiPlain});
        row("no property and no note state: the client's", {saida(1, {{"UF", null}})}, {"RS|" + kSaiPlain});
        // Exits fall back to the note's state when the property has none; in the entries queries a
        // property without a state leaves the note without one.
        row("property without state: the note's", {saida(1, {{"ID_PROPRIEDADE_RURAL", 33}})}, {"PR|" + kSaiPlain});
        row("the states in order, a note without any state last",
            {saida(1, {{"UF", null}, {"CODIGO_CLIENTE", null}}), saida(2, {{"UF", "SC"}}), saida(3)},
            {"PR|" + kSaiPlain, "SC|" + kSaiPlain, "-|" + kSaiPlain});
    }
    void saidaGeral() { check(QStringLiteral("saida_q_geral")); }

    // ------------------------------------------------------------------ exits, by CFOP
    void saidaNatureza_data()
    {
        addColumns();
        const QVariant null;
        // UF|CFOP|VALOR_TOTAL|TRIBUTADAS|ICMS|ISENTAS|OUTRAS|IPI, ordered by state and CFOP text.
        row("CFOP texts: whole codes, one decimal, a 0 first decimal reads whole",
            {saida(1), saida(2, {{"CFOP", 5102.1}}), saida(3, {{"CFOP", 5102.05}}), saida(4, {{"CFOP", 6102}})},
            {"PR|5102|2000|200|24|40|60|12", "PR|5102.1|" + kSaiPlain, "PR|6102|" + kSaiPlain});
        // Both codes read as "5102", so the taxes of the two lines add up to 200 and 24, but the
        // accounting value of the note must not repeat: 1000.
        row("lines of one note that read as one CFOP: its accounting value once",
            {saida(1), saida(1, {{"CFOP", 5102.05}})}, {"PR|5102|1000|200|24|40|60|12"});
        // The period given spans both dates, so the missing first note is due to the query's own
        // date limit and not to the parameters.
        row("notes issued up to December 2002 are never listed",
            {saida(1, {{"DATA_EMISSAO", "2002-12-31 00:00:00"}}), saida(2, {{"DATA_EMISSAO", "2003-01-02 00:00:00"}})},
            {"PR|5102|" + kSaiPlain}, QDate(2002, 12, 1), QDate(2003, 1, 31));
        // The exclusion matches whole codes only: 5602.1 passes, which a test on the truncated
        // code would drop.
        row("1602 and 5602 never; a sub-level of 5602 is listed",
            {saida(1, {{"CFOP", 1602}}), saida(2, {{"CFOP", 5602}}), saida(3, {{"CFOP", 5602.1}})},
            {"PR|5602.1|" + kSaiPlain});
        row("1602 and 5602 never for companies of SP either",
            {saida(1, {{"CFOP", 1602}, {"CODIGO_EMPRESA", 2}}), saida(2, {{"CFOP", 5602}, {"CODIGO_EMPRESA", 2}}),
             saida(3, {{"CFOP", 5602.1}, {"CODIGO_EMPRESA", 2}})},
            {"PR|5602.1|" + kSaiPlain});
        // Of two identical 5927 notes only that of company 2 is listed. Note 3 has the ordinary
        // default CFOP, so its absence comes from company 3 alone.
        row("5927 only for companies of SP; a company without a state lists nothing",
            {saida(1, {{"CFOP", 5927}}), saida(2, {{"CFOP", 5927}, {"CODIGO_EMPRESA", 2}}),
             saida(3, {{"CODIGO_EMPRESA", 3}})},
            {"PR|5927|" + kSaiPlain});
        row("base and ICMS only from ICMS type 1 lines",
            {saida(1), saida(1, {{"CODIGO_TIPO_TRIBUTACAO_ICMS", 2}})}, {"PR|5102|1000|100|12|40|60|12"});
        // Each note takes its state by a different way: written on it (SC), its property (GO), its
        // client (RS), the property of its sale (MT). The notes are inserted out of order to test
        // the sorting.
        row("the state of the note, states in order",
            {saida(1, {{"UF", "SC"}}), saida(2, {{"CFOP", 6102}, {"ID_PROPRIEDADE_RURAL", 30}}),
             saida(3, {{"UF", null}}), saida(4, {{"CFOP", 6102}}), vendaPdv(900, 31, 4)},
            {"GO|6102|" + kSaiPlain, "MT|6102|" + kSaiPlain, "RS|5102|" + kSaiPlain, "SC|5102|" + kSaiPlain});
        // Note 1 has no category and still shows its accounting value of 1000 here; the general
        // report shows 0 for such a note. Note 2, with CFOP 5949, is not listed at all.
        row("notes outside the report are left out; a note without category is listed",
            {saida(1, {{"SEQUENCIAL_CATEGORIA_PEDIDO", null}}), saida(2, {{"CFOP", 5949}}),
             saida(3, {{"SITUACAO_NOTA_SAIDA", "R"}}), saida(4, {{"SEQUENCIAL_CATEGORIA_PEDIDO", 3}}),
             saida(5, {{"CODIGO_EMPRESA", 4}}), saida(6, {{"DATA_EMISSAO", "2025-02-01 00:00:00"}})},
            {"PR|5102|" + kSaiPlain});
    }
    void saidaNatureza() { check(QStringLiteral("saida_q_natureza")); }

    // ------------------------------------------------------------------ shared
    // A note whose loose-note property and sales-note property lie in two
    // states is refused by both exit queries.
    void saidaTwoPropertyStates_data()
    {
        QTest::addColumn<QString>("query");
        QTest::newRow("general") << "saida_q_geral";
        QTest::newRow("by CFOP") << "saida_q_natureza";
    }
    void saidaTwoPropertyStates()
    {
        QFETCH(QString, query);
        // Note 1 is ordinary and note 2 has property 30 in GO and a sale with property 31 in MT.
        // One such note makes the whole query fail, so even note 1 gets no line.
        m_fx->insertDocs({saida(1), saida(2, {{"ID_PROPRIEDADE_RURAL", 30}}), vendaPdv(900, 31, 2)});
        try {
            m_fx->run(query);
            // Reached only if no exception came. QFAIL returns from the slot and throws nothing,
            // so the handler below cannot swallow it.
            QFAIL("two states of one note accepted");
        } catch (const karvo::EDatabaseError &e) {
            // ORA-01427 is Oracle's error for a subquery that returns more than one row where one
            // is expected. Checking the code keeps another database error from passing as the
            // expected refusal.
            QVERIFY2(e.message().startsWith(QLatin1String("ORA-01427")), qPrintable(e.message()));
        }
    }

    // Every report query reads only the companies staged under key 1.
    void companyListKey1_data()
    {
        QTest::addColumn<QString>("query");
        for (const char *q : {"entrada_q_geral", "entrada_q_natureza", "saida_q_geral", "saida_q_natureza"})
            QTest::newRow(q) << q;
    }
    void companyListKey1()
    {
        QFETCH(QString, query);
        m_fx->insertDocs({entrada(1), saida(1)});
        // The control run: one entry and one exit exist, so each query must give one row. Without
        // it, the empty result below could come from notes that never matched.
        QCOMPARE(m_fx->run(query).size(), 1);
        m_fx->session().exec(QStringLiteral("UPDATE KARVO.CLAUSULA_IN SET CHAVE = 3 WHERE CHAVE = 1"));
        // The rows are kept and compared only after the key is set back to 1. A failing QCOMPARE
        // returns at once, and init() restores notes only, so comparing here would leave later
        // tests without their company list.
        const QStringList rows = m_fx->run(query);
        m_fx->session().exec(QStringLiteral("UPDATE KARVO.CLAUSULA_IN SET CHAVE = 1 WHERE CHAVE = 3"));
        QCOMPARE(rows, QStringList());
    }

    // The company check of each window: permitted companies only, the name
    // prefixed with the code in the number format "09", the window's columns.
    void empresa_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("codigo");
        QTest::addColumn<QStringList>("expected");
        // The two windows select the same columns, but CGC and INSCRICAO_ESTADUAL swap places, so
        // the expected rows below swap them too.
        const QString entradaCols = QStringLiteral("CODIGO_EMPRESA|RAZAO_SOCIAL|UF|CGC|INSCRICAO_ESTADUAL");
        const QString saidaCols = QStringLiteral("CODIGO_EMPRESA|RAZAO_SOCIAL|UF|INSCRICAO_ESTADUAL|CGC");
        // Oracle's format "09" pads to two digits and keeps a leading place for the sign, so 7
        // becomes " 07" and the name starts with "( 07)".
        QTest::newRow("entries, one digit") << "entrada_q_empresa" << "7"
            << QStringList{entradaCols, "7|( 07) Casa da Ação|RS|77.777.777/0001-77|707.777"};
        QTest::newRow("exits, one digit") << "saida_q_empresa" << "7"
            << QStringList{saidaCols, "7|( 07) Casa da Ação|RS|707.777|77.777.777/0001-77"};
        // 123 does not fit two digits, and Oracle then fills the width, sign place included, with
        // "#": three of them. The two "-" are this company's empty registration numbers.
        QTest::newRow("three digits overflow the format") << "entrada_q_empresa" << "123"
            << QStringList{entradaCols, "123|(###) Centena|MG|-|-"};
        // A refused company gives no rows and no error, so only the line of column names remains;
        // an unknown code behaves the same.
        QTest::newRow("not permitted") << "saida_q_empresa" << "4" << QStringList{saidaCols};
        QTest::newRow("unknown") << "entrada_q_empresa" << "99" << QStringList{entradaCols};
    }
    void empresa()
    {
        QFETCH(QString, query);
        QFETCH(QString, codigo);
        QFETCH(QStringList, expected);
        QSqlQuery q = m_fx->session().exec(karvo::bystate::designSql(query).join(u'\n'),
                                           {{"CODIGO_EMPRESA", codigo}});
        // The column names go in as the first line, so the columns are checked even when the query
        // returns no row.
        QStringList rows{Fixture::columns(q).join(u'|')};
        rows += Fixture::rowsText(q);
        QCOMPARE(rows, expected);
    }

    // The design texts carry their identifying comments and placeholders, and
    // take exactly the parameters the windows bind.
    void designTexts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("head");
        QTest::addColumn<int>("placeholders");
        QTest::newRow("entrada_q_geral") << "entrada_q_geral" << "SELECT /*REL 2129*/ " << 0;
        QTest::newRow("entrada_q_natureza") << "entrada_q_natureza" << "SELECT /*REL 2129*/ " << 0;
        QTest::newRow("saida_q_geral") << "saida_q_geral" << "SELECT /*PRG#2133*/ " << 3;
        // This query carries no identifying comment, so its start is recognised by its first
        // column instead.
        QTest::newRow("saida_q_natureza") << "saida_q_natureza" << "SELECT X.UF" << 0;
    }
    void designTexts()
    {
        QFETCH(QString, name);
        QFETCH(QString, head);
        QFETCH(int, placeholders);
        const QString text = karvo::bystate::designSql(name).join(u'\n');
        QVERIFY2(text.startsWith(head), qPrintable(text.left(60)));
        QCOMPARE(text.count(QLatin1String("/*FILTRO_CATEGORIA*/")), placeholders);
        // Compares the full list, so an extra, missing or reordered parameter name fails. The
        // windows bind these two, and a name added to a query text would be left without a value.
        QCOMPARE(karvo::sql::parameterNames(text), (QStringList{"DATA_INICIAL", "DATA_FINAL"}));
        // An exact text match, spacing included, so reformatting the clause in a query breaks this
        // test. companyListKey1 checks the same rule by its effect on the rows.
        QVERIFY(text.contains(QLatin1String("IN (SELECT NUMERO FROM KARVO.CLAUSULA_IN WHERE CHAVE = 1)")));
    }

    void unknownResource()
    {
        QVERIFY_THROWS_EXCEPTION(karvo::Exception, karvo::bystate::designSql(QStringLiteral("nao_existe")));
        // The name exists, but as a query and not as a layout: the two kinds are looked up apart,
        // and a mix-up must throw.
        QVERIFY_THROWS_EXCEPTION(karvo::Exception, karvo::bystate::layoutPath(QStringLiteral("entrada_q_geral")));
    }
};

// Starts the tests with a QCoreApplication, so no display is needed. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestByStateQueries)
#include "tst_bystate_queries.moc"
