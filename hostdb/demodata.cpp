// Deterministic demo data for the host database.
//
// Reference data (states, cities, postal codes, companies, natures of
// operation, categories, suppliers, customers, properties, products, price
// tables) is fixed. Documents come in two parts: a fixed set of hand-made
// documents whose attributes reach every rule of the fiscal-book reports
// (origins, regimes, company flags, categories, special CFOPs, situations,
// point-of-sale sales, prices below the reference table, divergences, old
// periods), then random documents up to the requested number of note lines.
// All randomness comes from one seeded generator with a fixed algorithm, so a
// seed always gives the same database.

#include "hostdb/hostdb.h"
#include "hostdb/sqlutil.h"

#include <QBuffer>
#include <QDate>
#include <QImage>
#include <QUuid>
#include <QHash>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <functional>

namespace karvo::hostdb {

using namespace detail;

namespace {

// splitmix64: small, fast, and the same on every platform.
class Rng {
public:
    explicit Rng(quint64 seed) : m_state(seed) {}
    // Advances the state by one fixed step and mixes a copy of it, so a result depends on the seed
    // and on how many draws came before. Adding, dropping or reordering a draw anywhere changes
    // all that is generated after it for the same seed.
    quint64 next()
    {
        quint64 z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    int below(int n) { return n <= 1 ? 0 : int(next() % quint64(n)); }
    // Both ends are included: between(1, 3) is 1 + below(3), hence 1, 2 or 3. When lo equals hi
    // the value is fixed and no draw is used up, because below(1) returns without calling next().
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    // Takes one draw whatever the outcome. chance(35) is true for the draws 0 to 34 of 0 to 99.
    bool chance(int percent) { return below(100) < percent; }
    // The list must not be empty, since below(0) gives index 0. A value listed several times is
    // picked that much more often, which is how randomFill weights its choices.
    template <typename T> const T &pick(const QVector<T> &v) { return v[below(v.size())]; }

private:
    quint64 m_state;
};

// Amounts are kept in cents and written with two decimals.
using Cents = qint64;
// The division by 100 happens at binding time, after the sums have been done on whole cents, so no
// fractions pile up in the totals.
QVariant money(Cents c) { return QVariant(double(c) / 100.0); }
// For columns where no amount is stored as null. An amount that must show as 0.00 goes through
// money instead.
QVariant moneyOrNull(Cents c) { return c == 0 ? QVariant() : money(c); }
// The rate is in percent and the result is rounded to a whole cent, halves away from zero: 7
// percent of 12345 is 864.15 and gives 864.
Cents percentOf(Cents base, double rate) { return Cents(std::llround(double(base) * rate / 100.0)); }

// Gives the same text form that convert produces for imported dates, so both sort and compare
// alike: 5 January 2025 at 9, 30 becomes "2025-01-05 09:30:00". Without a time it is midnight.
QString dateText(const QDate &d, int hour = 0, int minute = 0)
{
    return d.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" %1:%2:00")
        .arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0'));
}

QVariant textOrNull(const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); }
// Codes here start at 1, so 0 can stand for "none" in the note structures and turn into null on
// the way to the database. Pass another nullValue where 0 is a real value.
QVariant intOrNull(int v, int nullValue = 0) { return v == nullValue ? QVariant() : QVariant(v); }

// ---------------------------------------------------------------- reference

struct State { const char *uf, *name; int region, ibge; double rate; };
// The fields stand in the order of the ESTADO columns, because the insert in reference() names no
// columns and binds by position. The state code is read as Latin-1 and the name as UTF-8, so
// accents belong in the name alone.
const State kStates[] = {
    {"AC", "Acre", 1, 12, 19}, {"AL", "Alagoas", 2, 27, 19}, {"AP", "Amapá", 1, 16, 18},
    {"AM", "Amazonas", 1, 13, 20}, {"BA", "Bahia", 2, 29, 20.5}, {"CE", "Ceará", 2, 23, 20},
    {"DF", "Distrito Federal", 5, 53, 20}, {"ES", "Espírito Santo", 3, 32, 17},
    {"GO", "Goiás", 5, 52, 19}, {"MA", "Maranhão", 2, 21, 22}, {"MT", "Mato Grosso", 5, 51, 17},
    {"MS", "Mato Grosso do Sul", 5, 50, 17}, {"MG", "Minas Gerais", 3, 31, 18},
    {"PA", "Pará", 1, 15, 19}, {"PB", "Paraíba", 2, 25, 20}, {"PR", "Paraná", 4, 41, 19.5},
    {"PE", "Pernambuco", 2, 26, 20.5}, {"PI", "Piauí", 2, 22, 21}, {"RJ", "Rio de Janeiro", 3, 33, 22},
    {"RN", "Rio Grande do Norte", 2, 24, 18}, {"RS", "Rio Grande do Sul", 4, 43, 17},
    {"RO", "Rondônia", 1, 11, 19.5}, {"RR", "Roraima", 1, 14, 20}, {"SC", "Santa Catarina", 4, 42, 17},
    {"SP", "São Paulo", 3, 35, 18}, {"SE", "Sergipe", 2, 28, 19}, {"TO", "Tocantins", 1, 17, 20},
};

// The id also shapes the postal codes: reference() starts them with 10 + id * 4 in two digits, so
// id 18 gives 82. From id 23 on the result has three digits and no longer fits the pattern.
struct City { int id; const char *name, *uf; int ibge; };
// Each state named in kSupplierStates has a city here, which gives the suppliers and customers of
// those states a postal code. The order matters too: rural properties choose their city by its
// index, and the mixed-state sale in scenarios() needs properties in GO and MT.
const City kCities[] = {
    {1, "Curitiba", "PR", 4106902}, {2, "Londrina", "PR", 4113700}, {3, "Cascavel", "PR", 4104808},
    {4, "São Paulo", "SP", 3550308}, {5, "Ribeirão Preto", "SP", 3543402}, {6, "Campinas", "SP", 3509502},
    {7, "Rio Verde", "GO", 5218805}, {8, "Jataí", "GO", 5211909}, {9, "Goiânia", "GO", 5208707},
    {10, "Sorriso", "MT", 5107925}, {11, "Rondonópolis", "MT", 5107602}, {12, "Uberlândia", "MG", 3170206},
    {13, "Passo Fundo", "RS", 4314100}, {14, "Chapecó", "SC", 4204202}, {15, "Dourados", "MS", 5003702},
    {16, "Barreiras", "BA", 2903201}, {17, "Rio de Janeiro", "RJ", 3304557}, {18, "Palmas", "TO", 1721000},
};

// Cities of the demo keyed by state, for postal codes and addresses.
const char *const kSupplierStates[] = {"PR", "SP", "GO", "MT", "MG", "RS", "SC", "MS", "BA", "RJ", "TO", "PR", "SP"};
// RJ and a few others charge the poverty fund on top of ICMS
bool chargesPovertyFund(const QString &uf) { return uf == QLatin1String("RJ") || uf == QLatin1String("BA") || uf == QLatin1String("TO"); }

// The code is a double because a CFOP can have sub-levels after the point, such as 1102.1 and
// 1102.2. They are separate rows, and makeLine cuts the fraction off where it needs the leading
// digit.
struct Nature { double code; const char *name; const char *op; int active; int exemptValue; };
const Nature kNatures[] = {
    {999, "MOVIMENTO INTERNO", "S", 1, 0},
    {1000, "ENTRADAS E AQUISICOES NO ESTADO", "E", 1, 0},
    {1101, "COMPRA PARA INDUSTRIALIZACAO", "E", 1, 0},
    {1102, "COMPRA PARA COMERCIALIZACAO", "E", 1, 0},
    {1102.1, "COMPRA PARA COMERCIALIZACAO - INSUMOS AGRICOLAS", "E", 1, 0},
    {1102.2, "COMPRA PARA COMERCIALIZACAO - RACOES", "E", 1, 0},
    {1116, "COMPRA ORIGINADA DE ENCOMENDA PARA RECEBIMENTO FUTURO", "E", 1, 0},
    {1202, "DEVOLUCAO DE VENDA DE MERCADORIA ADQUIRIDA DE TERCEIROS", "E", 1, 0},
    {1403, "COMPRA PARA COMERCIALIZACAO COM SUBSTITUICAO TRIBUTARIA", "E", 1, 0},
    {1411, "DEVOLUCAO DE VENDA COM SUBSTITUICAO TRIBUTARIA", "E", 0, 0},
    {1551, "COMPRA DE BEM PARA O ATIVO IMOBILIZADO", "E", 1, 0},
    {1556, "COMPRA DE MATERIAL PARA USO OU CONSUMO", "E", 1, 0},
    {1602, "RECEBIMENTO POR TRANSFERENCIA DE SALDO CREDOR DE ICMS", "E", 1, 0},
    {1652, "COMPRA DE COMBUSTIVEL PARA COMERCIALIZACAO", "E", 1, 0},
    {1910, "ENTRADA DE BONIFICACAO, DOACAO OU BRINDE", "E", 1, 0},
    {1949, "OUTRA ENTRADA NAO ESPECIFICADA", "E", 1, 0},
    {2101, "COMPRA PARA INDUSTRIALIZACAO - INTERESTADUAL", "E", 1, 0},
    {2102, "COMPRA PARA COMERCIALIZACAO - INTERESTADUAL", "E", 1, 0},
    {2102.1, "COMPRA PARA COMERCIALIZACAO - INTERESTADUAL - INSUMOS", "E", 1, 0},
    {2202, "DEVOLUCAO DE VENDA - INTERESTADUAL", "E", 1, 0},
    {2403, "COMPRA COM SUBSTITUICAO TRIBUTARIA - INTERESTADUAL", "E", 1, 0},
    {2556, "COMPRA DE MATERIAL DE USO OU CONSUMO - INTERESTADUAL", "E", 1, 0},
    {2910, "ENTRADA DE BONIFICACAO - INTERESTADUAL", "E", 1, 0},
    {2949, "OUTRA ENTRADA NAO ESPECIFICADA - INTERESTADUAL", "E", 1, 0},
    {3101, "COMPRA PARA INDUSTRIALIZACAO - EXTERIOR", "E", 1, 0},
    {3102, "COMPRA PARA COMERCIALIZACAO - EXTERIOR", "E", 1, 0},
    {3949, "OUTRA ENTRADA - EXTERIOR", "E", 1, 0},
    {5101, "VENDA DE PRODUCAO DO ESTABELECIMENTO", "S", 1, 0},
    {5102, "VENDA DE MERCADORIA ADQUIRIDA DE TERCEIROS", "S", 1, 0},
    {5102.1, "VENDA DE MERCADORIA - INSUMOS AGRICOLAS", "S", 1, 0},
    {5102.2, "VENDA DE MERCADORIA - RACOES", "S", 1, 0},
    {5124, "INDUSTRIALIZACAO EFETUADA PARA OUTRA EMPRESA", "S", 1, 0},
    {5125, "INDUSTRIALIZACAO EFETUADA PARA OUTRA EMPRESA - INSUMOS NAO TRANSITADOS", "S", 1, 0},
    {5202, "DEVOLUCAO DE COMPRA PARA COMERCIALIZACAO", "S", 1, 0},
    {5403, "VENDA COM SUBSTITUICAO TRIBUTARIA - CONTRIBUINTE SUBSTITUTO", "S", 1, 0},
    {5405, "VENDA COM SUBSTITUICAO TRIBUTARIA - CONTRIBUINTE SUBSTITUIDO", "S", 1, 0},
    {5602, "TRANSFERENCIA DE SALDO CREDOR DE ICMS", "S", 1, 0},
    {5910, "REMESSA EM BONIFICACAO, DOACAO OU BRINDE", "S", 1, 0},
    {5915, "REMESSA PARA CONSERTO OU REPARO", "S", 0, 0},
    {5925, "RETORNO DE MERCADORIA RECEBIDA PARA INDUSTRIALIZACAO POR ENCOMENDA", "S", 1, 0},
    {5927, "LANCAMENTO A TITULO DE BAIXA DE ESTOQUE", "S", 1, 0},
    {5929, "LANCAMENTO RELATIVO A OPERACAO REGISTRADA EM ECF", "S", 1, 1},
    {5949, "OUTRA SAIDA NAO ESPECIFICADA", "S", 1, 0},
    {6101, "VENDA DE PRODUCAO DO ESTABELECIMENTO - INTERESTADUAL", "S", 1, 0},
    {6102, "VENDA DE MERCADORIA - INTERESTADUAL", "S", 1, 0},
    {6102.1, "VENDA DE MERCADORIA - INTERESTADUAL - INSUMOS", "S", 1, 0},
    {6108, "VENDA A NAO CONTRIBUINTE - INTERESTADUAL", "S", 1, 0},
    {6202, "DEVOLUCAO DE COMPRA - INTERESTADUAL", "S", 1, 0},
    {6403, "VENDA COM SUBSTITUICAO TRIBUTARIA - INTERESTADUAL", "S", 1, 0},
    {6929, "LANCAMENTO RELATIVO A OPERACAO REGISTRADA EM ECF - INTERESTADUAL", "S", 1, 1},
    {6949, "OUTRA SAIDA NAO ESPECIFICADA - INTERESTADUAL", "S", 1, 0},
    {7101, "VENDA DE PRODUCAO DO ESTABELECIMENTO - EXTERIOR", "S", 1, 0},
    {7102, "VENDA DE MERCADORIA - EXTERIOR", "S", 1, 0},
    {9999, "OPERACAO NAO FISCAL", "N", 1, 0},
};

struct EntryCategory { int seq; const char *name; int book, exempt, ret; };
// Categories 1 to 8 run through the eight combinations of book, exempt and ret. The scenarios use
// 1 and 2 in their grid and one note for each category above 2, so a new row here also adds a
// scenario line.
const EntryCategory kEntryCategories[] = {
    {1, "COMPRA PARA REVENDA", 1, 0, 0},
    {2, "DEVOLUCAO DE VENDA", 1, 0, 1},
    {3, "REMESSA PARA CONSERTO", 1, 1, 0},
    {4, "DEVOLUCAO SIMBOLICA", 1, 1, 1},
    {5, "ENTRADA SEM LIVRO FISCAL", 0, 0, 0},
    {6, "DEVOLUCAO SEM LIVRO FISCAL", 0, 0, 1},
    {7, "CONTROLE INTERNO", 0, 1, 0},
    {8, "AJUSTE INTERNO DE DEVOLUCAO", 0, 1, 1},
    {12, "COMPRA DE ATIVO IMOBILIZADO", 1, 0, 0},
    {40, "COMPRA DE USO E CONSUMO", 1, 0, 0},
    {1234, "COMPRA COM CODIGO LONGO", 1, 0, 0},
};

struct OrderCategory { int seq; const char *name; int book, complement; };
// Categories 1 to 4 hold the four combinations of book and complement, and the exit grid in
// scenarios() goes through them by number. Category 7 is the one given to point-of-sale sales.
const OrderCategory kOrderCategories[] = {
    {1, "VENDA NORMAL", 1, 0},
    {2, "NOTA COMPLEMENTAR", 1, 1},
    {3, "REMESSA SEM LIVRO FISCAL", 0, 0},
    {4, "COMPLEMENTO SEM LIVRO FISCAL", 0, 1},
    {7, "VENDA PDV", 1, 0},
    {15, "BONIFICACAO", 1, 0},
};

// uf, ie and cep may be nullptr and are then stored as null; name, fantasy and cgc are converted
// without such a test. permitted decides whether the database's own user gets a row for the
// company in USUARIO_EMPRESA.
struct Company { int code; const char *name, *fantasy, *uf, *cgc, *ie; int branch; const char *cep; int l; bool permitted; };
// l: KARVO_PEC.PARAMETROS.IMPRIME_IMPOSTO_LIVROS, -1 = no row
const Company kCompanies[] = {
    {1, "Cooperativa Agroindustrial Karvo Ltda", "Karvo Coop", "PR", "76.543.210/0001-07", "901.23456-78", 1, "85801-000", 1, true},
    {2, "Karvo Comércio de Insumos S.A.", "Karvo Insumos", "SP", "12.345.678/0001-90", "110.042.490.114", 2, "14010-000", 0, true},
    {3, "Karvo Agropecuária do Cerrado Ltda", "Karvo Cerrado", "GO", "23.456.789/0001-01", "10.234.567-8", 1, "75901-000", -1, true},
    {4, "Karvo Participações Ltda", "Karvo Holding", nullptr, "34.567.890/0001-12", nullptr, 3, nullptr, 0, true},
    {5, "Karvo Transportes Ltda", "Karvo Log", "MT", "45.678.901/0001-23", "13.345.678-9", 4, "78890-000", 1, false},
    {101, "Karvo Exportação e Armazéns Ltda", "Karvo Export", "MT", "56.789.012/0001-34", "13.456.789-0", 2, "78700-000", 1, true},
};

// A small picture for the company logo, drawn pixel by pixel so that no
// paint device or font is needed.
QByteArray logoPng(int code)
{
    QImage img(120, 48, QImage::Format_RGB32);
    const QRgb base = code == 1 ? qRgb(0, 90, 50) : qRgb(20, 60, 140);
    img.fill(qRgb(255, 255, 255));
    // Does no clipping, so each rectangle has to lie inside the 120 x 48 picture.
    auto fill = [&](int x0, int y0, int w, int h, QRgb c) {
        for (int y = y0; y < y0 + h; ++y)
            for (int x = x0; x < x0 + w; ++x)
                img.setPixel(x, y, c);
    };
    fill(4, 4, 40, 40, base);
    fill(14, 14, 20, 20, qRgb(255, 255, 255));
    // The four bars get shorter but share one foot: for i = 3 the top is 10 + 18 = 28 and the
    // height 34 - 18 = 16, which ends at 44 like the square. That bar covers x 100 to 111, still
    // inside the picture, and the lightened colours stay below 255.
    for (int i = 0; i < 4; ++i)
        fill(52 + i * 16, 10 + i * 6, 12, 34 - i * 6, qRgb(qRed(base) + 30 * i, qGreen(base) + 30 * i, qBlue(base) + 20 * i));
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

// ---------------------------------------------------------------- documents

struct Line {
    double cfop = 5102;
    // The book value of the line in cents. makeLine splits it among base, isentas and outras, and
    // the document total is summed from it.
    Cents valor = 0;
    int regIcms = 1;   // 1 taxed .. 5 tax substitution
    int regIpi = 0;    // 0 = no IPI line (null)
    int reducao = 0;   // base reduction code, 0 = none
    // What a regime does not use stays 0. On storing, base, icms, isentas and outras are written
    // as 0.00 then, while difal, pobreza, st and baseSt become null.
    Cents base = 0, icms = 0, isentas = 0, outras = 0, difal = 0, pobreza = 0, st = 0, baseSt = 0;
    Cents baseIpi = 0, ipi = 0, ipiIsentas = 0, ipiOutras = 0;
    double aliqIcms = 0, aliqIpi = 0;
};

// A purchase or return as the callers describe it; addEntry fills the gaps. An invalid book date
// becomes the issue date, an empty documento gets the next number, and codes left at 0 are stored
// as null. With taxRecords set there must be at least one line, because the tax records take their
// rate from the first.
struct EntryNote {
    int company = 1;
    QDate emission, book;
    QString origin; // empty = null
    QString situation = QStringLiteral("N");
    int category = 1;
    int supplier = 0, client = 0, property = 0;
    QString uf;
    QString documento, serie = QStringLiteral("1"), especie = QStringLiteral("NF-e");
    QVector<Line> lines;
    // A value of 0 or more forces that number of records: 0 writes none, and a number above the
    // count of regimes repeats the lowest one.
    int icmsRecords = -1;  // -1: one per distinct regime
    bool taxRecords = true;
    bool ipiRecord = false;
    bool extraTaxRecord = false;
    // In cents. Any negative value means no override, so 0 is a real total and a computed override
    // must not drop below it.
    qint64 totalOverride = -1; // document total when it differs from the lines
    int returnOfClient = 0;    // customer return: the customer code (may be unknown)
};

// The outgoing counterpart of EntryNote, with the same conventions for empty and zero fields. It
// needs at least one line in any case, because addExit reads the first one before it looks at the
// tax flags.
struct ExitNote {
    int company = 1;
    QDate emission, exit;
    int exitHour = 10;
    QString origin = QStringLiteral("F");
    QString situation = QStringLiteral("N");
    int category = 1; // 0 = none
    int client = 0, property = 0;
    QString uf;
    QString documento, serie = QStringLiteral("1"), especie = QStringLiteral("NF-e");
    int complemento = 0;
    QVector<Line> lines;
    // otherTaxOnly wins over the other two: when it is set, one record of tax kind 3 is written
    // and icmsRecord and ipiRecord are not looked at.
    bool icmsRecord = true, ipiRecord = false, otherTaxOnly = false;
    double recordNature = 0; // nature of the ICMS tax record; 0 = the first line's CFOP
    qint64 totalOverride = -1;
    bool belowReferencePrice = false;
    int pdvProperty = 0; // point-of-sale sale's property (0 = not a point-of-sale note)
};

// Builds the whole data set in one pass. generate() prepares the inserts, then reference() writes
// the master data and fills the code lists, from which scenarios() and randomFill() compose notes
// for addEntry and addExit. scenarioLines() walks the same scenarios without a database. An object
// serves one run of either kind, since the counters and lists are not reset.
class Generator {
public:
    // The XOR gives each seed its own start state; changing the constant changes the data of every
    // seed. The statements stay unprepared until generate().
    Generator(const QSqlDatabase &db, quint64 seed) : m_db(db), m_rng(seed ^ 0x4B415256304442ULL) {}

    void generate(int noteLines);
    int scenarioLines();

private:
    void reference();
    void scenarios();
    void randomFill(int noteLines);

    Line makeLine(double cfop, int regIcms, int regIpi, const QString &ufFrom, bool entry);
    void addEntry(EntryNote n);
    void addExit(ExitNote n);
    QDate randomDate2025();

    QSqlDatabase m_db;
    Rng m_rng;
    // Set for the counting run: addEntry and addExit then stop after counting, before they touch a
    // statement, so no open database is needed.
    bool m_countOnly = false;
    // Lines written or counted so far, hand-made and random together. randomFill compares it with
    // the requested number.
    int m_lines = 0;
    // Last number given out in each table. They are raised before use, so the first row gets 1,
    // and the database assigns none of these keys itself.
    int m_entrySeq = 0, m_exitSeq = 0, m_entryTax = 0, m_exitTax = 0, m_item = 0, m_pdv = 0, m_return = 0;
    // Last document numbers given out, so generated ones start at 1001 for entries and 5001 for
    // exits. A note that brings its own documento uses none up.
    int m_entryDoc = 1000, m_exitDoc = 5000;
    QVector<int> m_supplierCodes, m_clientCodes;
    // State by code, with an empty string for a supplier or customer registered without one. The
    // notes copy their uf from here.
    QHash<int, QString> m_supplierUf, m_clientUf;
    QVector<int> m_properties;
    // The state stored with the cooperative's copy of the property, which need not agree with what
    // its postal code leads to.
    QHash<int, QString> m_propertyUf;
    QSqlQuery m_insEntry, m_insExit, m_insTaxIn, m_insTaxOut, m_insItem, m_insPdv, m_insPdvNote, m_insReturn;
};

// Draws an amount and a rate, then derives the tax columns from them. How many draws it takes
// depends on the regimes: a taxed line makes one more for a base reduction, and IPI regime 1 one
// more for its rate. The same arguments therefore give other amounts at another point of the run.
Line Generator::makeLine(double cfop, int regIcms, int regIpi, const QString &ufFrom, bool entry)
{
    Line l;
    l.cfop = cfop;
    l.regIcms = regIcms;
    l.regIpi = regIpi;
    // most documents are small; a few are large
    l.valor = m_rng.chance(10) ? Cents(m_rng.between(2000000, 50000000)) : Cents(m_rng.between(5000, 1500000));
    static const double rates[] = {4, 7, 12, 17, 18};
    // Interstate codes, those starting with 2 or 6, get 7 or 12 percent: 2102.1 becomes 2102 and
    // then 2. The other codes take one of the five rates. Either way one draw is used.
    l.aliqIcms = (int(cfop) / 1000 == 2 || int(cfop) / 1000 == 6) ? (m_rng.chance(50) ? 7 : 12) : rates[m_rng.below(5)];
    // Each regime from 1 to 5 spreads the value so that base + isentas + outras equals valor. A
    // change to one of the cases has to keep that sum. Any other regime leaves the tax columns at
    // 0.
    switch (regIcms) {
    case 1: // taxed, sometimes with a base reduction
        if (m_rng.chance(25)) {
            // The base is cut to 60 percent in whole cents and outras takes the difference instead
            // of its own 40 percent, so no cent is lost: 10001 gives 6000 and 4001.
            l.reducao = m_rng.between(1, 3);
            l.base = l.valor * 6 / 10;
            l.outras = l.valor - l.base;
        } else {
            l.base = l.valor;
        }
        l.icms = percentOf(l.base, l.aliqIcms);
        break;
    case 2:
        l.isentas = l.valor;
        // The rate was drawn above for any regime; exempt and other lines carry no tax, so it goes
        // back to 0 while the draw stays spent.
        l.aliqIcms = 0;
        break;
    case 3:
        l.outras = l.valor;
        l.aliqIcms = 0;
        break;
    case 4: // rate difference on interstate purchases for use
        l.outras = l.valor;
        // The difference up to 18 percent, or 6 when the drawn rate is 18 already and nothing
        // would be left. A value of 100000 at 7 percent gives 11 percent, hence 11000. The line
        // keeps its rate although icms is 0.
        l.difal = percentOf(l.valor, 18 - l.aliqIcms > 0 ? 18 - l.aliqIcms : 6);
        break;
    case 5: // tax substitution
        l.base = l.valor;
        l.icms = percentOf(l.base, l.aliqIcms);
        // The substitution base is 140 percent of the value, and the tax on it is reduced by the
        // ICMS charged already: 100000 at 12 percent gives a base of 140000 and 25200 - 12000 =
        // 13200.
        l.baseSt = l.valor * 14 / 10;
        l.st = percentOf(l.baseSt, 18) - l.icms;
        // With the rates drawn here the difference is positive; it would fall below zero for a
        // rate above 25.2 percent, and a negative tax must not be stored.
        if (l.st < 0)
            l.st = 0;
        break;
    default:
        break;
    }
    // Needs a taxed base, so regimes 2, 3 and 4 get none even in the states that charge it. An
    // empty state matches none of them.
    if (chargesPovertyFund(ufFrom) && l.base > 0)
        l.pobreza = percentOf(l.base, 2);
    // The whole value goes into one of the three IPI columns: taxed for 1, exempt for 2, other for
    // the rest. With regime 0 nothing is set, and the note is stored with nulls in these columns.
    if (regIpi != 0) {
        l.aliqIpi = regIpi == 1 ? (m_rng.chance(50) ? 5 : 10) : 0;
        if (regIpi == 1) {
            l.baseIpi = l.valor;
            l.ipi = percentOf(l.baseIpi, l.aliqIpi);
        } else if (regIpi == 2) {
            l.ipiIsentas = l.valor;
        } else {
            l.ipiOutras = l.valor;
        }
    }
    Q_UNUSED(entry);
    return l;
}

QDate Generator::randomDate2025()
{
    // January holds about a third of the year's movement
    const int month = m_rng.chance(35) ? 1 : m_rng.between(2, 6);
    // Issue dates run from 1 January to 30 June. The offset starts at 0 and stays below the length
    // of the month, so no date slips into the next one here; book and exit dates set a few days
    // later by randomFill can.
    const QDate first(2025, month, 1);
    return first.addDays(m_rng.below(first.daysInMonth()));
}

// Takes the note by value because it completes the missing fields in its own copy. It writes one
// row per line, then the tax records, then the customer return if there is one, all tied together
// by seq.
void Generator::addEntry(EntryNote n)
{
    const int seq = ++m_entrySeq;
    // Counted before the early return, so that a counting run and a real run arrive at the same
    // number.
    m_lines += n.lines.size();
    if (m_countOnly)
        return;
    if (n.documento.isEmpty())
        n.documento = QString::number(++m_entryDoc);
    if (!n.book.isValid())
        n.book = n.emission;
    Cents total = 0;
    // Sums the book values alone, while addExit also adds IPI and tax substitution. The result is
    // repeated on each line's row as the document total.
    for (const Line &l : n.lines)
        total += l.valor;
    // Replaces the sum, which is how documents that disagree with their own lines are made.
    if (n.totalOverride >= 0)
        total = n.totalOverride;
    int item = 0;
    QSet<int> regimes;
    for (const Line &l : n.lines) {
        regimes.insert(l.regIcms);
        QSqlQuery &q = m_insEntry;
        // The values are bound by position, 34 of them, in the order of the column list in
        // generate(). Inserting or moving a column means changing both places together.
        int i = 0;
        q.bindValue(i++, seq);
        q.bindValue(i++, ++item);
        q.bindValue(i++, n.company);
        q.bindValue(i++, n.documento);
        q.bindValue(i++, textOrNull(n.serie));
        q.bindValue(i++, n.especie);
        q.bindValue(i++, dateText(n.emission));
        q.bindValue(i++, dateText(n.book));
        q.bindValue(i++, l.cfop);
        q.bindValue(i++, money(l.valor));
        q.bindValue(i++, money(total));
        q.bindValue(i++, l.regIcms);
        q.bindValue(i++, intOrNull(l.regIpi));
        q.bindValue(i++, textOrNull(n.origin));
        q.bindValue(i++, money(l.base));
        q.bindValue(i++, money(l.icms));
        q.bindValue(i++, money(l.isentas));
        q.bindValue(i++, money(l.outras));
        q.bindValue(i++, moneyOrNull(l.difal));
        q.bindValue(i++, moneyOrNull(l.pobreza));
        q.bindValue(i++, moneyOrNull(l.st));
        q.bindValue(i++, moneyOrNull(l.baseSt));
        // Null says the line has no IPI at all; a line with an IPI regime stores 0.00 in the
        // columns its regime does not use. The same test guards the other IPI columns and the
        // rate.
        q.bindValue(i++, l.regIpi ? money(l.baseIpi) : QVariant());
        q.bindValue(i++, l.regIpi ? money(l.ipi) : QVariant());
        q.bindValue(i++, l.regIpi ? money(l.ipiIsentas) : QVariant());
        q.bindValue(i++, l.regIpi ? money(l.ipiOutras) : QVariant());
        q.bindValue(i++, l.aliqIcms);
        q.bindValue(i++, l.regIpi ? QVariant(l.aliqIpi) : QVariant());
        q.bindValue(i++, textOrNull(n.uf));
        q.bindValue(i++, intOrNull(n.property));
        q.bindValue(i++, n.category);
        q.bindValue(i++, n.situation);
        q.bindValue(i++, intOrNull(n.supplier));
        q.bindValue(i++, intOrNull(n.client));
        exec(q);
    }
    if (n.taxRecords) {
        QList<int> regs(regimes.begin(), regimes.end());
        // A QSet hands out its values in no fixed order. Without the sort, the numbering of the
        // tax records, and which regimes survive the cut below, could differ between runs of one
        // seed.
        std::sort(regs.begin(), regs.end());
        if (n.icmsRecords >= 0) {
            // Pads with the lowest regime, then cuts: regimes 1 and 2 with icmsRecords = 3 give 1,
            // 2, 1, and with 1 just the 1. The emptiness test keeps first() away from a note
            // without lines.
            while (!regs.isEmpty() && regs.size() < n.icmsRecords)
                regs << regs.first();
            regs = regs.mid(0, n.icmsRecords);
        }
        // Kind 1 is ICMS, 2 is IPI and 3 a tax that is neither. The key runs over all notes, not
        // per note.
        auto taxRecord = [&](int kind, int regime, double rate) {
            QSqlQuery &t = m_insTaxIn;
            t.bindValue(0, ++m_entryTax);
            t.bindValue(1, seq);
            t.bindValue(2, kind);
            t.bindValue(3, regime);
            t.bindValue(4, rate);
            exec(t);
        };
        // One record for each regime left in the list, each with the rate of the first line, even
        // where the regime comes from a later line.
        for (int r : regs)
            taxRecord(1, r, n.lines.first().aliqIcms);
        // A note can ask for an IPI record although its first line has no IPI regime; the record
        // then carries regime 3, as 0 stands for none.
        if (n.ipiRecord)
            taxRecord(2, n.lines.first().regIpi ? n.lines.first().regIpi : 3, n.lines.first().aliqIpi);
        if (n.extraTaxRecord)
            taxRecord(3, 1, 1.65); // PIS: neither ICMS nor IPI
    }
    // The code is written as given, without a look at the customer list, because one scenario
    // needs a return whose customer has no row.
    if (n.returnOfClient) {
        QSqlQuery &r = m_insReturn;
        r.bindValue(0, ++m_return);
        r.bindValue(1, seq);
        r.bindValue(2, n.returnOfClient);
        r.bindValue(3, dateText(n.emission));
        exec(r);
    }
}

// Works like addEntry and also writes one product row per line and, where asked, a point-of-sale
// sale. The product and its quantity are drawn here, so a note with more lines moves the generator
// further on.
void Generator::addExit(ExitNote n)
{
    const int seq = ++m_exitSeq;
    m_lines += n.lines.size();
    if (m_countOnly)
        return;
    if (n.documento.isEmpty())
        n.documento = QString::number(++m_exitDoc);
    if (!n.exit.isValid())
        n.exit = n.emission;
    Cents total = 0;
    // A sale's total includes IPI and tax substitution on top of the book value: 1000.00 with a
    // substitution tax of 132.00 gives 1132.00. Agreeing documents rely on this sum.
    for (const Line &l : n.lines)
        total += l.valor + l.ipi + l.st;
    if (n.totalOverride >= 0)
        total = n.totalOverride;
    int item = 0;
    for (const Line &l : n.lines) {
        QSqlQuery &q = m_insExit;
        // Positional again, with 35 values in the column order of generate(). The last is
        // CODIGO_FORNECEDOR, bound as null because these notes go to customers.
        int i = 0;
        q.bindValue(i++, seq);
        q.bindValue(i++, ++item);
        q.bindValue(i++, n.company);
        q.bindValue(i++, n.documento);
        q.bindValue(i++, intOrNull(n.complemento));
        q.bindValue(i++, textOrNull(n.serie));
        q.bindValue(i++, n.especie);
        q.bindValue(i++, dateText(n.emission));
        // The exit keeps a time of day, always at a quarter past the hour, while the issue date is
        // stored at midnight. A comparison by bare date has to allow for that.
        q.bindValue(i++, dateText(n.exit, n.exitHour, 15));
        q.bindValue(i++, l.cfop);
        q.bindValue(i++, money(l.valor));
        q.bindValue(i++, money(total));
        q.bindValue(i++, l.regIcms);
        q.bindValue(i++, intOrNull(l.regIpi));
        q.bindValue(i++, intOrNull(l.reducao));
        q.bindValue(i++, money(l.base));
        q.bindValue(i++, money(l.icms));
        q.bindValue(i++, money(l.isentas));
        q.bindValue(i++, money(l.outras));
        q.bindValue(i++, moneyOrNull(l.pobreza));
        q.bindValue(i++, moneyOrNull(l.st));
        q.bindValue(i++, moneyOrNull(l.baseSt));
        q.bindValue(i++, l.regIpi ? money(l.baseIpi) : QVariant());
        q.bindValue(i++, l.regIpi ? money(l.ipi) : QVariant());
        q.bindValue(i++, l.regIpi ? money(l.ipiIsentas) : QVariant());
        q.bindValue(i++, l.regIpi ? money(l.ipiOutras) : QVariant());
        q.bindValue(i++, l.aliqIcms);
        q.bindValue(i++, l.regIpi ? QVariant(l.aliqIpi) : QVariant());
        q.bindValue(i++, textOrNull(n.uf));
        q.bindValue(i++, intOrNull(n.property));
        // Category 0 means a note without an order category and is stored as null.
        q.bindValue(i++, intOrNull(n.category));
        q.bindValue(i++, n.situation);
        q.bindValue(i++, textOrNull(n.origin));
        q.bindValue(i++, intOrNull(n.client));
        q.bindValue(i++, QVariant());
        exec(q);

        // the goods of the line; a unit value below the reference price when asked
        const int product = 1 + m_rng.below(30);
        const int qty = m_rng.between(1, 40);
        // The same formula as the prices of table 900 in reference(). The two have to change
        // together, or the comparison with the reference table no longer gives the intended
        // result.
        const double refPrice = 10.0 + product * 7.5;
        double unit = double(l.valor) / 100.0 / qty;
        // item was raised when the row was bound, so this hits the first line alone, at half the
        // reference price.
        if (n.belowReferencePrice && item == 1)
            unit = refPrice * 0.5;
        else if (unit < refPrice)
            unit = refPrice + (product % 7);
        QSqlQuery &it = m_insItem;
        it.bindValue(0, ++m_item);
        it.bindValue(1, seq);
        it.bindValue(2, product);
        it.bindValue(3, qty);
        it.bindValue(4, std::round(unit * 10000.0) / 10000.0);
        exec(it);
    }
    auto taxRecord = [&](int kind, double nature, int regime, double rate) {
        QSqlQuery &t = m_insTaxOut;
        t.bindValue(0, ++m_exitTax);
        t.bindValue(1, seq);
        t.bindValue(2, kind);
        t.bindValue(3, nature);
        t.bindValue(4, regime);
        t.bindValue(5, rate);
        exec(t);
    };
    const Line &first = n.lines.first();
    if (n.otherTaxOnly) {
        taxRecord(3, first.cfop, 1, 1.65);
    } else {
        // A record nature other than the line's CFOP lets a document turn up under two natures.
        // The regime and rate still come from the first line.
        if (n.icmsRecord)
            taxRecord(1, n.recordNature != 0 ? n.recordNature : first.cfop, first.regIcms, first.aliqIcms);
        if (n.ipiRecord)
            taxRecord(2, first.cfop, first.regIpi ? first.regIpi : 3, first.aliqIpi);
    }
    if (n.pdvProperty) {
        // The property of such a sale is stored with the sale, not on the note, so the two can
        // name different ones. The link row comes after the sale it refers to, and the sale takes
        // over the note's total, override included.
        ++m_pdv;
        detail::run(m_db, QStringLiteral("INSERT INTO \"KARVO_FIN.VENDA_PDV\" (ID_VENDA_PDV, CODIGO_EMPRESA, DATA_VENDA, "
                                 "CODIGO_CLIENTE, ID_PROPRIEDADE_RURAL, VALOR_TOTAL) VALUES (?, ?, ?, ?, ?, ?)"),
            {m_pdv, n.company, dateText(n.emission, 9, 30), intOrNull(n.client), n.pdvProperty, money(total)});
        m_insPdvNote.bindValue(0, m_pdv);
        m_insPdvNote.bindValue(1, seq);
        exec(m_insPdvNote);
    }
}

// ------------------------------------------------------------ reference data

void Generator::reference()
{
    // The inserts that name no columns, like this one, depend on the column order of the tables.
    // States, cities and postal codes come first because the suppliers, customers and properties
    // further down pick their postal codes from what is collected here.
    QSqlQuery st = prepare(m_db, QStringLiteral("INSERT INTO \"KARVO_MAT.ESTADO\" VALUES (?, ?, ?, ?, ?)"));
    for (const State &s : kStates) {
        st.bindValue(0, QString::fromLatin1(s.uf));
        st.bindValue(1, QString::fromUtf8(s.name));
        st.bindValue(2, s.region);
        st.bindValue(3, s.ibge);
        st.bindValue(4, s.rate);
        exec(st);
    }
    QSqlQuery ci = prepare(m_db, QStringLiteral("INSERT INTO \"KARVO_FIN.CIDADE\" VALUES (?, ?, ?, ?)"));
    QSqlQuery cep = prepare(m_db, QStringLiteral("INSERT INTO \"KARVO_FIN.CEP\" VALUES (?, ?, ?, ?)"));
    // Collects the generated postal codes by state in the order of kCities, two for each city.
    // Later code takes the first, the last or one of the first two of a state.
    QHash<QString, QStringList> cepsOfState;
    for (const City &c : kCities) {
        ci.bindValue(0, c.id);
        ci.bindValue(1, QString::fromUtf8(c.name));
        ci.bindValue(2, QString::fromLatin1(c.uf));
        ci.bindValue(3, c.ibge);
        exec(ci);
        for (int k = 0; k < 2; ++k) {
            // The city number gives the first two digits and k the rest: city 1 gets 14100-000 and
            // 14150-010. With the cities listed, no two codes coincide.
            const QString code = QStringLiteral("%1%2-%3").arg(10 + c.id * 4, 2, 10, QLatin1Char('0'))
                                     .arg(100 + k * 50, 3, 10, QLatin1Char('0')).arg(k * 10, 3, 10, QLatin1Char('0'));
            cep.bindValue(0, code);
            cep.bindValue(1, k == 0 ? QStringLiteral("RODOVIA BR-%1, KM %2").arg(100 + c.id * 10).arg(5 + k) : QStringLiteral("ESTRADA RURAL %1").arg(c.id));
            cep.bindValue(2, QStringLiteral("ZONA RURAL"));
            cep.bindValue(3, c.id);
            exec(cep);
            cepsOfState[QString::fromLatin1(c.uf)] << code;
        }
    }
    // a postal code whose city is unknown, and one without a city
    detail::run(m_db, QStringLiteral("INSERT INTO \"KARVO_FIN.CEP\" VALUES ('99990-000', 'LINHA SEM CIDADE', NULL, NULL)"));
    detail::run(m_db, QStringLiteral("INSERT INTO \"KARVO_FIN.CEP\" VALUES ('99991-000', 'DISTRITO EXTINTO', NULL, 9999)"));

    QSqlQuery na = prepare(m_db, QStringLiteral("INSERT INTO \"KARVO_MAT.NATUREZA_OPERACAO\" "
                                                "(CODIGO_NATUREZA_OPERACAO, NOME, OPERACAO, ATIVO, ISENTA_VALOR_CONTABIL, GERA_CREDITO_ICMS) "
                                                "VALUES (?, ?, ?, ?, ?, ?)"));
    for (const Nature &n : kNatures) {
        na.bindValue(0, n.code);
        na.bindValue(1, QString::fromUtf8(n.name));
        na.bindValue(2, QString::fromLatin1(n.op));
        na.bindValue(3, n.active);
        na.bindValue(4, n.exemptValue);
        // Marks the codes below 4000, which covers the entry natures and also 999, the internal
        // movement.
        na.bindValue(5, n.code < 4000 ? 1 : 0);
        exec(na);
    }
    QSqlQuery ce = prepare(m_db, QStringLiteral("INSERT INTO \"KARVO_MAT.CATEGORIA_NOTA_ENTRADA\" VALUES (?, ?, ?, ?, ?)"));
    for (const EntryCategory &c : kEntryCategories) {
        ce.bindValue(0, c.seq);
        ce.bindValue(1, QString::fromUtf8(c.name));
        ce.bindValue(2, c.book);
        ce.bindValue(3, c.exempt);
        ce.bindValue(4, c.ret);
        exec(ce);
    }
    QSqlQuery cp = prepare(m_db, QStringLiteral("INSERT INTO \"KARVO_VEN.CATEGORIA_PEDIDO\" VALUES (?, ?, ?, ?)"));
    for (const OrderCategory &c : kOrderCategories) {
        cp.bindValue(0, c.seq);
        cp.bindValue(1, QString::fromUtf8(c.name));
        cp.bindValue(2, c.book);
        cp.bindValue(3, c.complement);
        exec(cp);
    }

    QSqlQuery em = prepare(m_db, QStringLiteral("INSERT INTO \"KARVO_FIS.EMPRESA\" VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery pr = prepare(m_db, QStringLiteral("INSERT INTO \"KARVO_PEC.PARAMETROS\" VALUES (?, ?)"));
    // The user name is read from SYS.SETTINGS while the row is inserted, so that setting has to be
    // in the database before the data is generated; a subquery without a row gives null.
    QSqlQuery up = prepare(m_db, QStringLiteral("INSERT INTO \"KARVO.USUARIO_EMPRESA\" (USUARIO, CODIGO_EMPRESA) VALUES "
                                                "((SELECT VALUE FROM \"SYS.SETTINGS\" WHERE NAME = 'DATABASE_USER'), ?)"));
    for (const Company &c : kCompanies) {
        em.bindValue(0, c.code);
        em.bindValue(1, QString::fromUtf8(c.name));
        em.bindValue(2, QString::fromUtf8(c.fantasy));
        em.bindValue(3, c.uf ? QVariant(QString::fromLatin1(c.uf)) : QVariant());
        em.bindValue(4, QString::fromLatin1(c.cgc));
        em.bindValue(5, c.ie ? QVariant(QString::fromLatin1(c.ie)) : QVariant());
        em.bindValue(6, c.branch);
        em.bindValue(7, c.cep ? QVariant(QString::fromLatin1(c.cep)) : QVariant());
        // Companies without a picture get a null that still has the byte-array type, so the
        // parameter is a null of the column's own kind.
        em.bindValue(8, c.code == 1 || c.code == 2 ? QVariant(logoPng(c.code)) : QVariant(QMetaType(QMetaType::QByteArray)));
        exec(em);
        // A company with -1 gets no row at all, which is a different case for the reports than a
        // row holding 0.
        if (c.l >= 0) {
            pr.bindValue(0, c.code);
            pr.bindValue(1, c.l);
            exec(pr);
        }
        if (c.permitted) {
            up.bindValue(0, c.code);
            exec(up);
        }
    }
    // another user's grants, which this database's user must not see
    detail::run(m_db, QStringLiteral("INSERT INTO \"KARVO.USUARIO_EMPRESA\" (USUARIO, CODIGO_EMPRESA) VALUES ('AUDITOR', 5)"));
    // An update, so the configuration row must exist already. The value 900 is the number of the
    // reference price table filled at the end of this method.
    detail::run(m_db, QStringLiteral("UPDATE \"KARVO.CONFIG_KARVO\" SET VALOR_CONTABIL_ENTRADA = 1, VALOR_CONTABIL_SAIDA = 1, TABELA_PAUTA = 900"));

    static const char *const supplierNames[] = {"Agro Sementes", "Fertilizantes do Sul", "Nutri Rações", "Química Rural",
                                                "Máquinas Campo", "Defensivos Brasil", "Distribuidora Centro", "Embalagens Norte",
                                                "Combustíveis Vale", "Peças Agrícolas", "Calcário Serra", "Sal Mineral Forte"};
    QSqlQuery fo = prepare(m_db, QStringLiteral("INSERT INTO \"KARVO_MAT.FORNECEDOR\" VALUES (?, ?, ?, ?, ?, ?)"));
    for (int i = 1; i <= 48; ++i) {
        // Steps through the 13 entries of the list by 7, which shares no factor with 13, so each
        // entry is reached. scenarioLines() repeats this formula and has to follow a change made
        // here.
        QString uf = QString::fromLatin1(kSupplierStates[(i * 7) % (sizeof kSupplierStates / sizeof *kSupplierStates)]);
        if (i % 16 == 0)
            uf.clear(); // registered without a state
        if (i == 47)
            uf = QStringLiteral("EX"); // foreign supplier: no row in ESTADO
        fo.bindValue(0, i);
        fo.bindValue(1, QStringLiteral("%1 %2 Ltda").arg(QString::fromUtf8(supplierNames[i % 12])).arg(i));
        fo.bindValue(2, QStringLiteral("%1.%2.%3/0001-%4").arg(10 + i).arg(100 + i).arg(200 + i).arg(i % 90 + 10));
        fo.bindValue(3, i % 5 == 0 ? QVariant() : QVariant(QStringLiteral("%1").arg(900000 + i * 37)));
        fo.bindValue(4, textOrNull(uf));
        // No postal code for a supplier without a state or with one that has no city, such as EX.
        // Testing contains() first keeps first() away from an empty list.
        fo.bindValue(5, uf.isEmpty() || !cepsOfState.contains(uf) ? QVariant() : QVariant(cepsOfState[uf].first()));
        exec(fo);
        m_supplierCodes << i;
        m_supplierUf[i] = uf;
    }
    static const char *const first[] = {"João", "Maria", "José", "Ana", "Pedro", "Luíza", "Carlos", "Helena", "Antônio", "Francisca"};
    static const char *const last[] = {"da Silva", "Souza", "Oliveira", "Pereira", "Costa", "Rodrigues", "Almeida", "Nascimento"};
    QSqlQuery cl = prepare(m_db, QStringLiteral("INSERT INTO \"KARVO_FIN.CLIENTE\" VALUES (?, ?, ?, ?, ?, ?)"));
    for (int i = 1; i <= 80; ++i) {
        // Steps by 5 instead of 7, so a customer and a supplier with the same number mostly differ
        // in state. Customer 5, the default of the exit scenarios, comes out in SP.
        QString uf = QString::fromLatin1(kSupplierStates[(i * 5) % (sizeof kSupplierStates / sizeof *kSupplierStates)]);
        if (i % 20 == 0)
            uf.clear();
        cl.bindValue(0, i);
        cl.bindValue(1, QStringLiteral("%1 %2").arg(QString::fromUtf8(first[i % 10]), QString::fromUtf8(last[(i / 3) % 8])));
        cl.bindValue(2, QStringLiteral("%1.%2.%3-%4").arg(100 + i).arg(200 + i * 3 % 800).arg(300 + i * 7 % 600).arg(i % 90 + 10));
        cl.bindValue(3, i % 3 == 0 ? QVariant(QStringLiteral("PR-%1").arg(1000 + i)) : QVariant());
        cl.bindValue(4, textOrNull(uf));
        // Takes the last code of the state where the suppliers take the first.
        cl.bindValue(5, uf.isEmpty() || !cepsOfState.contains(uf) ? QVariant() : QVariant(cepsOfState[uf].last()));
        exec(cl);
        m_clientCodes << i;
        m_clientUf[i] = uf;
    }
    // rural properties: the livestock module's (postal code) and the
    // cooperative's (state) describe the same farms
    QSqlQuery pp = prepare(m_db, QStringLiteral("INSERT INTO \"KARVO_PEC.PROPRIEDADE_RURAL\" VALUES (?, ?, ?, ?, ?)"));
    QSqlQuery pc = prepare(m_db, QStringLiteral("INSERT INTO \"KARVO_COOP.PROPRIEDADE_RURAL\" VALUES (?, ?, ?, ?, ?)"));
    for (int i = 1; i <= 24; ++i) {
        // 5 and 18 share no factor, so the 24 properties reach all 18 cities.
        const City &c = kCities[(i * 5) % (sizeof kCities / sizeof *kCities)];
        // Index 0 or 1 of the state's list is a code of the first city listed for that state. The
        // postal code therefore agrees with the property in its state, not necessarily in its
        // city.
        QString cepCode = cepsOfState[QString::fromLatin1(c.uf)].value(i % 2);
        QString uf = QString::fromLatin1(c.uf);
        if (i == 23) { cepCode.clear(); uf = QStringLiteral("PR"); }           // no postal code
        if (i == 24) { cepCode = QStringLiteral("99990-000"); uf = QStringLiteral("SP"); } // postal code without city
        pp.bindValue(0, i);
        pp.bindValue(1, QStringLiteral("Fazenda %1").arg(QStringList{"Boa Vista", "Santa Rita", "Esperança", "Três Irmãos", "São José", "Primavera"}[i % 6]) + QStringLiteral(" %1").arg(i));
        // The list starts at index 0 with code 1, so property 1 belongs to customer 2. The
        // cooperative's row below uses the same expression, which keeps the owner of both records
        // the same.
        pp.bindValue(2, m_clientCodes[i % m_clientCodes.size()]);
        pp.bindValue(3, textOrNull(cepCode));
        pp.bindValue(4, double(50 + i * 37 % 900));
        exec(pp);
        pc.bindValue(0, i);
        pc.bindValue(1, QStringLiteral("Fazenda %1").arg(i));
        pc.bindValue(2, m_clientCodes[i % m_clientCodes.size()]);
        pc.bindValue(3, uf);
        pc.bindValue(4, QStringLiteral("PR-%1").arg(5000 + i));
        exec(pc);
        m_properties << i;
        // Remembers the state written to the cooperative's table, after the exceptions for 23 and
        // 24. Property 24 counts as SP here although its postal code leads to no city.
        m_propertyUf[i] = uf;
    }
    QSqlQuery pd = prepare(m_db, QStringLiteral("INSERT INTO \"KARVO_MAT.PRODUTO\" VALUES (?, ?, ?)"));
    QSqlQuery ip = prepare(m_db, QStringLiteral("INSERT INTO \"KARVO_VEN.ITEM_PRECO\" VALUES (?, ?, ?)"));
    static const char *const products[] = {"ADUBO NPK 04-14-08", "UREIA AGRICOLA", "SEMENTE SOJA", "SEMENTE MILHO", "RACAO BOVINA",
                                           "SAL MINERAL", "HERBICIDA", "FUNGICIDA", "OLEO DIESEL", "ARAME LISO"};
    for (int p = 1; p <= 30; ++p) {
        pd.bindValue(0, p);
        pd.bindValue(1, QStringLiteral("%1 %2").arg(QString::fromLatin1(products[p % 10])).arg(p));
        pd.bindValue(2, p % 3 == 0 ? QStringLiteral("SC") : QStringLiteral("UN"));
        exec(pd);
        // the reference (tax) price table and an ordinary price table
        ip.bindValue(0, 900);
        ip.bindValue(1, p);
        // Must match refPrice in addExit: product 4 costs 10 + 30 = 40.00 in both places.
        ip.bindValue(2, 10.0 + p * 7.5);
        exec(ip);
        ip.bindValue(0, 1);
        ip.bindValue(1, p);
        ip.bindValue(2, 12.0 + p * 9.0);
        exec(ip);
    }
}

// ----------------------------------------------------------- hand-made notes

void Generator::scenarios()
{
    // Needs the code lists filled first, by reference() or by scenarioLines(). Which notes are
    // made, and how many lines each has, is fixed; amounts and rates come from makeLine and change
    // with the seed.
    const QDate jan(2025, 1, 1);
    // Returns the lowest code registered in the state, since the list is in ascending order. When
    // no supplier matches, the first one stands in, so a counting run with its simplified states
    // still works.
    auto supplierIn = [&](const QString &uf) {
        for (int c : m_supplierCodes)
            if (m_supplierUf[c] == uf)
                return c;
        return m_supplierCodes.first();
    };

    // Entries: every company flag (1: L=1, 2: L=0, 3: no parameters row) x
    // origin x ICMS regime x return flag of the category; half of them carry
    // two ICMS tax records (QUANTIDADE_REGISTRO_ICMS = 2).
    const QStringList origins = {QStringLiteral("D"), QStringLiteral("F"), QStringLiteral("M"), QStringLiteral("T"), QString()};
    int k = 0;
    // The grid makes 3 x 5 x 5 x 2 = 150 notes of one line each. The counter k never restarts
    // inside it and decides dates, IPI and the number of tax records.
    for (int company : {1, 2, 3}) {
        for (const QString &o : origins) {
            for (int t = 1; t <= 5; ++t) {
                for (int category : {1, 2}) {
                    EntryNote n;
                    n.company = company;
                    // Day 28 at the latest, and the book date follows by two days at most, so the
                    // whole grid stays in January.
                    n.emission = jan.addDays(k % 28);
                    n.book = n.emission.addDays(k % 3);
                    n.origin = o;
                    n.category = category;
                    n.supplier = supplierIn(company == 2 ? QStringLiteral("SP") : QStringLiteral("PR"));
                    n.uf = m_supplierUf[n.supplier];
                    // Returns use 1202, tax substitution 1403 and the rest 1102, so the CFOP fits
                    // the category and regime under test.
                    const double cfop = category == 2 ? 1202 : (t == 5 ? 1403 : 1102);
                    // The innermost loop has two steps, so an odd k is category 2. Those notes get
                    // taxed IPI and an IPI record; the others get IPI regime 3 on the line and no
                    // such record.
                    n.lines << makeLine(cfop, t, k % 2 ? 1 : 3, n.uf, true);
                    // k grows by two for each regime, so regimes take turns between two records
                    // and one. As there are five regimes, the pattern flips with the next origin:
                    // in company 1, origin D has two records for regimes 1, 3 and 5, origin F for
                    // 2 and 4.
                    n.icmsRecords = k % 4 < 2 ? 2 : 1;
                    n.ipiRecord = k % 2 == 1;
                    addEntry(n);
                    ++k;
                }
            }
        }
    }
    // Makes one note from common defaults. tweak runs after the line exists and before the note is
    // stored, so it can read the drawn amount and overwrite any field. day is the day of January,
    // counted from 1.
    auto entry = [&](int company, int day, double cfop, int t, auto &&tweak) {
        EntryNote n;
        n.company = company;
        n.emission = jan.addDays(day - 1);
        n.origin = QStringLiteral("M");
        n.supplier = supplierIn(QStringLiteral("MG"));
        n.uf = m_supplierUf[n.supplier];
        n.lines << makeLine(cfop, t, 0, n.uf, true);
        tweak(n);
        addEntry(n);
    };
    auto noop = [](EntryNote &) {};
    // sub-levels of one CFOP
    entry(1, 10, 1102.1, 1, noop);
    entry(1, 11, 1102.2, 1, noop);
    entry(2, 12, 1102.1, 1, noop);
    // supplier without a state: the customer's state stands in
    for (int c : m_supplierCodes)
        if (m_supplierUf[c].isEmpty()) {
            // The state is cleared on the note as well, so the report has to find it through
            // customer 7. The loop stops at the first such supplier, which keeps this to a single
            // line.
            entry(1, 13, 1102, 1, [&](EntryNote &n) { n.supplier = c; n.client = 7; n.uf.clear(); });
            break;
        }
    // rural properties: with a city, without a postal code, postal code without city
    entry(1, 14, 1102, 1, [&](EntryNote &n) { n.property = 3; n.client = 3; });
    entry(3, 14, 1102, 1, [&](EntryNote &n) { n.property = 23; n.client = 23; });
    entry(3, 15, 1102, 1, [&](EntryNote &n) { n.property = 24; n.client = 24; });
    // foreign supplier: its state is not in ESTADO
    entry(1, 16, 3102, 1, [&](EntryNote &n) { n.supplier = 47; n.uf = QStringLiteral("EX"); n.especie = QStringLiteral("DI"); });
    // a document of zero value, all amounts zero
    entry(1, 17, 1949, 3, [&](EntryNote &n) {
        Line &l = n.lines.first();
        // Resets all that makeLine filled in, so the CFOP and regime have to be set again. The
        // draws it made stay spent.
        l = Line{};
        l.cfop = 1949;
        l.regIcms = 3;
    });
    // no tax record at all; only a tax that is neither ICMS nor IPI
    entry(1, 18, 1102, 1, [&](EntryNote &n) { n.taxRecords = false; });
    // Differs from the note before it: tax records do exist for this document, but none of them is
    // of ICMS or IPI.
    entry(1, 18, 1102, 1, [&](EntryNote &n) { n.icmsRecords = 0; n.extraTaxRecord = true; });
    // situations: cancelled, the other excluded one, divergence and warning
    // with values that agree, and a document whose total disagrees
    entry(1, 19, 1102, 1, [&](EntryNote &n) { n.situation = QStringLiteral("C"); });
    entry(1, 19, 1102, 1, [&](EntryNote &n) { n.situation = QStringLiteral("R"); });
    entry(1, 20, 1102, 1, [&](EntryNote &n) { n.situation = QStringLiteral("D"); });
    entry(2, 20, 1102, 2, [&](EntryNote &n) { n.situation = QStringLiteral("V"); });
    entry(1, 21, 1102, 1, [&](EntryNote &n) { n.totalOverride = n.lines.first().valor + 12345; });
    // A drawn line is worth at least 5000 cents, so taking off 1000 leaves a positive total. A
    // negative one would be taken for "no override".
    entry(2, 21, 1102, 1, [&](EntryNote &n) { n.totalOverride = n.lines.first().valor - 1000; n.origin = QStringLiteral("F"); });
    // customer returns: a known customer, and a customer code with no row
    entry(1, 22, 1202, 1, [&](EntryNote &n) { n.category = 2; n.origin = QStringLiteral("D"); n.client = 11; n.returnOfClient = 11; n.totalOverride = n.lines.first().valor + 500; });
    // Customer codes end at 80, so 99999 has no row. Both the note and the return name it.
    entry(1, 22, 1202, 1, [&](EntryNote &n) { n.category = 2; n.origin = QStringLiteral("D"); n.client = 99999; n.returnOfClient = 99999; n.totalOverride = n.lines.first().valor + 700; });
    // every other category: fiscal/exempt/return flag combinations, long codes
    for (const EntryCategory &c : kEntryCategories)
        if (c.seq > 2)
            entry(1 + c.seq % 3, 23, 1102, 1, [&](EntryNote &n) { n.category = c.seq; });
    // book date after the period although issued within it
    entry(1, 30, 1102, 1, [&](EntryNote &n) { n.book = QDate(2025, 2, 3); });
    // ICMS credit transfer
    entry(1, 24, 1602, 3, noop);
    // a CFOP whose tax columns are all zero in company 2 (billing origin,
    // L = 0, D = 0, two ICMS records): only the total query sees its value
    entry(2, 25, 1556, 1, [&](EntryNote &n) {
        n.origin = QStringLiteral("F");
        n.category = 1;
        n.icmsRecords = 2;
        // makeLine may have drawn a base reduction, which leaves part of the value in outras.
        // Moving the whole value into the base makes outras 0 under any seed.
        n.lines.first().outras = 0;
        n.lines.first().base = n.lines.first().valor;
        n.lines.first().pobreza = 0;
    });
    // a document of two regimes (two ICMS records by nature)
    entry(3, 26, 2102, 1, [&](EntryNote &n) { n.lines << makeLine(2102, 2, 0, n.uf, true); });

    // Exits: every company x special and ordinary CFOPs x order category
    // (none and every flag combination)
    const QVector<double> cfops = {5102, 5102.1, 5102.2, 6102, 5124, 5125, 5925, 5602, 5927, 1602, 5929};
    k = 0;
    // 3 companies x 11 CFOPs x 5 categories make 165 notes of one line each.
    for (int company : {1, 2, 3}) {
        for (double cfop : cfops) {
            for (int category : {0, 1, 2, 3, 4}) {
                ExitNote n;
                n.company = company;
                n.emission = jan.addDays(k % 28);
                n.exit = n.emission;
                n.category = category;
                n.client = m_clientCodes[k % m_clientCodes.size()];
                n.uf = m_clientUf[n.client];
                n.origin = k % 3 == 0 ? QStringLiteral("D") : (k % 3 == 1 ? QStringLiteral("M") : QStringLiteral("F"));
                // The innermost loop has five steps, so k % 5 is the category: category 4 gets tax
                // substitution and the others regimes 1 to 3 in turn. Regime 4 is absent, being
                // the rate difference on purchases. IPI is taxed on every second note.
                n.lines << makeLine(cfop, k % 5 == 4 ? 5 : 1 + k % 3, k % 2 ? 1 : 0, n.uf, false);
                n.ipiRecord = k % 2 == 1;
                if (category == 2)
                    n.complemento = 1 + k % 3;
                addExit(n);
                ++k;
            }
        }
    }
    // Like entry, but day is a full date, because some of these notes lie outside January 2025;
    // jan.addDays(9) is the 10th. The exit date stays unset unless tweak gives one, and addExit
    // then uses the issue date.
    auto exitNote = [&](int company, QDate day, double cfop, int t, auto &&tweak) {
        ExitNote n;
        n.company = company;
        n.emission = day;
        n.client = 5;
        n.uf = m_clientUf[n.client];
        n.lines << makeLine(cfop, t, 0, n.uf, false);
        tweak(n);
        addExit(n);
    };
    auto nop = [](ExitNote &) {};
    // a complement without a tax record
    exitNote(1, jan.addDays(9), 5102, 1, [](ExitNote &n) { n.category = 2; n.icmsRecord = false; n.complemento = 2; });
    // special CFOP with a tax record of another nature: counted twice
    exitNote(1, jan.addDays(10), 5124, 1, [](ExitNote &n) { n.recordNature = 5102; });
    exitNote(2, jan.addDays(10), 5925, 1, [](ExitNote &n) { n.recordNature = 5102; });
    // before and after December 2002
    exitNote(1, QDate(2002, 12, 16), 5102, 1, nop);
    exitNote(2, QDate(2002, 12, 20), 5102, 1, nop);
    exitNote(1, QDate(2003, 1, 8), 5102, 1, nop);
    exitNote(2, QDate(2003, 1, 9), 5102, 1, nop);
    // the company without a state
    exitNote(4, jan.addDays(5), 5102, 1, nop);
    exitNote(4, jan.addDays(6), 5927, 3, nop);
    // companies 101 and 5 (the latter not granted to the user)
    exitNote(101, jan.addDays(7), 7102, 2, [](ExitNote &n) { n.uf.clear(); n.client = 4; });
    exitNote(5, jan.addDays(7), 5102, 1, nop);
    // issued in the period, leaving after it
    exitNote(1, QDate(2025, 1, 31), 5102, 1, [](ExitNote &n) { n.exit = QDate(2025, 2, 2); });
    // Leaves early the next day, stored as 2025-02-01 07:15:00, just past the end of January.
    exitNote(2, QDate(2025, 1, 31), 6102, 1, [](ExitNote &n) { n.exit = QDate(2025, 2, 1); n.exitHour = 7; });
    // divergent documents: one sold below the reference price (never listed)
    exitNote(1, jan.addDays(14), 5102, 1, [](ExitNote &n) { n.totalOverride = n.lines.first().valor + 2500; });
    // The total disagrees by 35.00 as in the note before, but its product row is priced at half
    // the reference.
    exitNote(1, jan.addDays(15), 5102, 1, [](ExitNote &n) { n.totalOverride = n.lines.first().valor + 3500; n.belowReferencePrice = true; });
    exitNote(2, jan.addDays(15), 5102, 1, [](ExitNote &n) { n.totalOverride = n.lines.first().valor - 1500; n.origin = QStringLiteral("D"); });
    // long document number with a complement, a series "-", other origins
    exitNote(1, jan.addDays(16), 5102, 1, [](ExitNote &n) { n.documento = QStringLiteral("0001234567"); n.complemento = 3; n.category = 2; n.serie = QStringLiteral("-"); });
    exitNote(1, jan.addDays(16), 5102, 1, [](ExitNote &n) { n.origin.clear(); n.serie.clear(); });
    // a nature that is left out of the books
    exitNote(3, jan.addDays(17), 5929, 1, [](ExitNote &n) { n.especie = QStringLiteral("ECF"); });
    // only a tax that is neither ICMS nor IPI
    exitNote(1, jan.addDays(18), 5102, 1, [](ExitNote &n) { n.otherTaxOnly = true; });
    // a base reduction (VALOR_SEM_REDUCAO) on two CFOPs of one document (QUANTIDADE_CFOP = 2)
    exitNote(1, jan.addDays(19), 5102, 1, [&](ExitNote &n) {
        n.lines.first().reducao = 2;
        // The second line has its own amount and a substitution tax, both of which enter the
        // document total shown on the two rows.
        n.lines << makeLine(5405, 5, 0, n.uf, false);
    });
    // situations
    exitNote(1, jan.addDays(20), 5102, 1, [](ExitNote &n) { n.situation = QStringLiteral("C"); });
    exitNote(1, jan.addDays(20), 5102, 1, [](ExitNote &n) { n.situation = QStringLiteral("R"); });
    exitNote(1, jan.addDays(21), 5102, 1, [](ExitNote &n) { n.situation = QStringLiteral("D"); });
    exitNote(2, jan.addDays(21), 5102, 1, [](ExitNote &n) { n.situation = QStringLiteral("V"); });
    // point-of-sale sales with a property, and loose notes naming one
    for (int i = 0; i < 4; ++i) {
        // The four sales use properties 1, 4, 7 and 10, customers 1 to 4 and 23 to 26 January. The
        // property goes on the sale, and the note itself names none.
        exitNote(1, jan.addDays(22 + i), 5102, 1, [&](ExitNote &n) {
            n.category = 7;
            n.especie = QStringLiteral("NFC-e");
            n.pdvProperty = m_properties[i * 3];
            n.client = i + 1;
        });
        // Names properties 2, 7, 12 and 17 on the note and has no sale behind it, going through
        // companies 1, 2, 3 and 1.
        exitNote(1 + i % 3, jan.addDays(22 + i), 5102.1, 1, [&](ExitNote &n) { n.property = m_properties[i * 5 + 1]; });
    }
    // a sale that names one property on the note and another, of another
    // state, on the point-of-sale sale: the by-state queries must refuse it
    // (the only movement of company 3 in July 2025)
    int a = 0, b = 0;
    // Finds the first property in each of the two states, which are 5 for GO and 2 for MT with the
    // cities listed. In a counting run all properties are in PR, so both stay 0 and the note is
    // still counted.
    for (int p : m_properties) {
        if (!a && m_propertyUf[p] == QLatin1String("GO")) a = p;
        if (!b && m_propertyUf[p] == QLatin1String("MT")) b = p;
    }
    exitNote(3, QDate(2025, 7, 10), 5102, 1, [&](ExitNote &n) { n.property = a; n.pdvProperty = b; n.category = 7; });
}

// ----------------------------------------------------------- random documents

void Generator::randomFill(int noteLines)
{
    // Repetition sets the weights: 1102 fills 3 of the 21 places. The same holds for the lists
    // below.
    static const QVector<double> entryCfops = {1101, 1102, 1102, 1102, 1102.1, 1116, 1202, 1403, 1551, 1652, 1910, 1949,
                                               2101, 2102, 2102, 2102.1, 2202, 2403, 2910, 2949, 3101};
    static const QVector<double> exitCfops = {5101, 5102, 5102, 5102, 5102, 5102.1, 5102.2, 5202, 5403, 5405, 5910, 5949,
                                              6101, 6102, 6102, 6102.1, 6108, 6202, 6403, 6949, 7101, 7102, 5124, 5925, 5929};
    // Out of 20 places company 1 has 8, company 2 has 7, company 3 has 4 and company 101 has one,
    // which gives 40, 35, 20 and 5 percent. Companies 4 and 5 appear in the scenarios alone.
    static const QVector<int> companies = {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 101};
    static const QVector<int> fiscalCategories = {1, 1, 1, 1, 1, 1, 2, 2, 12, 40, 3, 5, 1234};
    static const QVector<int> orderCategories = {1, 1, 1, 1, 1, 1, 1, 2, 15, 7, 3, 0, 0};
    // The scenario lines count towards the goal. A number at or below theirs adds nothing here,
    // and the database then holds the scenarios in full, which can be more than was asked for.
    while (m_lines < noteLines) {
        const int remaining = noteLines - m_lines;
        // Capped at what is missing, so the total is met exactly: with 2 lines left and 6 drawn,
        // the note gets 2. Each pass adds at least one line, so the loop ends.
        const int count = qMin(remaining, m_rng.chance(70) ? m_rng.between(1, 3) : m_rng.between(4, 8));
        const int company = m_rng.pick(companies);
        const QDate day = randomDate2025();
        // One draw cut into bands: C below 3, R below 5, D below 8, V below 10, and N for the
        // remaining 90 percent.
        const int sit = m_rng.below(100);
        const QString situation = sit < 3 ? QStringLiteral("C") : sit < 5 ? QStringLiteral("R") : sit < 8 ? QStringLiteral("D")
                                : sit < 10 ? QStringLiteral("V") : QStringLiteral("N");
        if (m_rng.chance(45)) {
            EntryNote n;
            n.company = company;
            n.emission = day;
            n.book = day.addDays(m_rng.below(4));
            const int o = m_rng.below(100);
            // The bands give F 45, M 20, D 10, T 17 and no origin 8 percent.
            n.origin = o < 45 ? QStringLiteral("F") : o < 65 ? QStringLiteral("M") : o < 75 ? QStringLiteral("D")
                     : o < 92 ? QStringLiteral("T") : QString();
            n.situation = situation;
            n.category = m_rng.pick(fiscalCategories);
            n.supplier = m_rng.pick(m_supplierCodes);
            n.uf = m_supplierUf[n.supplier];
            // A supplier without a state always brings a customer, whose state stands in; that may
            // be empty too and is then stored as null. About a tenth of the other notes name a
            // customer but keep the supplier's state.
            if (n.uf.isEmpty() || m_rng.chance(10)) {
                n.client = m_rng.pick(m_clientCodes);
                if (n.uf.isEmpty())
                    n.uf = m_clientUf[n.client];
            }
            if (m_rng.chance(8))
                n.property = m_rng.pick(m_properties);
            const double cfop = m_rng.pick(entryCfops);
            const int t = m_rng.chance(60) ? 1 : m_rng.between(2, 5);
            const int ipi = m_rng.chance(30) ? m_rng.between(1, 3) : 0;
            // Most lines follow the CFOP and regime of the note, and some draw their own, which
            // makes documents with several CFOPs or regimes. The IPI regime is shared by all
            // lines, so ipiRecord can be set from it once.
            for (int i = 0; i < count; ++i)
                n.lines << makeLine(m_rng.chance(85) ? cfop : m_rng.pick(entryCfops), m_rng.chance(80) ? t : m_rng.between(1, 5), ipi, n.uf, true);
            n.ipiRecord = ipi != 0;
            // -1 leaves it at one record per distinct regime; 2 forces two, by repeating the
            // regime or by dropping those beyond the second.
            n.icmsRecords = m_rng.chance(15) ? 2 : -1;
            // Moves at most 50.00 away from the value of the first line, not from the sum, so on a
            // note of several lines the gap can be large. The lower limit of 0 keeps the result
            // from reading as "no override".
            if (m_rng.chance(3))
                n.totalOverride = qMax<Cents>(0, n.lines.first().valor + m_rng.between(-5000, 5000));
            addEntry(n);
        } else {
            ExitNote n;
            n.company = company;
            n.emission = day;
            n.exit = m_rng.chance(90) ? day : day.addDays(m_rng.between(1, 3));
            n.exitHour = m_rng.between(6, 19);
            const int o = m_rng.below(100);
            n.origin = o < 70 ? QStringLiteral("F") : o < 85 ? QStringLiteral("M") : o < 95 ? QStringLiteral("D") : QString();
            n.situation = situation;
            n.category = m_rng.pick(orderCategories);
            if (n.category == 2)
                n.complemento = m_rng.between(1, 3);
            n.client = m_rng.pick(m_clientCodes);
            n.uf = m_clientUf[n.client];
            // A point-of-sale sale carries its property on the sale. Other notes name one
            // themselves in about 5 percent of the cases.
            if (n.category == 7)
                n.pdvProperty = m_rng.pick(m_properties);
            else if (m_rng.chance(5))
                n.property = m_rng.pick(m_properties);
            if (n.pdvProperty && n.property && m_propertyUf[n.pdvProperty] != m_propertyUf[n.property])
                n.property = n.pdvProperty;
            const double cfop = m_rng.pick(exitCfops);
            const int t = m_rng.chance(70) ? 1 : m_rng.between(2, 5);
            const int ipi = m_rng.chance(25) ? m_rng.between(1, 3) : 0;
            for (int i = 0; i < count; ++i)
                n.lines << makeLine(m_rng.chance(85) ? cfop : m_rng.pick(exitCfops), m_rng.chance(85) ? t : m_rng.between(1, 5), ipi, n.uf, false);
            n.icmsRecord = !m_rng.chance(3);
            n.ipiRecord = ipi != 0;
            if (m_rng.chance(2))
                n.belowReferencePrice = true;
            if (m_rng.chance(3))
                n.totalOverride = qMax<Cents>(0, n.lines.first().valor + m_rng.between(-5000, 5000));
            addExit(n);
        }
    }
}

int Generator::scenarioLines()
{
    // From here on addEntry and addExit just count. The number does not depend on the seed,
    // because no draw decides how many notes or lines the scenarios have.
    m_countOnly = true;
    // the scenarios only need the reference codes, not their rows
    for (int i = 1; i <= 48; ++i) {
        m_supplierCodes << i;
        // Follows the formula of reference(). At least one supplier has to end up without a state,
        // or the scenario that looks for one would add no line and the count would be short.
        m_supplierUf[i] = QString::fromLatin1(kSupplierStates[(i * 7) % (sizeof kSupplierStates / sizeof *kSupplierStates)]);
        if (i % 16 == 0)
            m_supplierUf[i].clear();
    }
    for (int i = 1; i <= 80; ++i) {
        m_clientCodes << i;
        // One state for all is enough, since the states change what a note contains and not
        // whether it is made.
        m_clientUf[i] = QStringLiteral("PR");
    }
    for (int i = 1; i <= 24; ++i) {
        m_properties << i;
        m_propertyUf[i] = QStringLiteral("PR");
    }
    scenarios();
    return m_lines;
}

void Generator::generate(int noteLines)
{
    // The column lists and the bindValue calls in addEntry and addExit form pairs matched by
    // position alone. The statements are prepared once and run again for each row, so a value that
    // is not bound anew would carry over from the row before; that is why nulls are bound too.
    m_insEntry = prepare(m_db, QStringLiteral(
        "INSERT INTO \"KARVO_FIS.NOTA_ENTRADA_ITEM_ICMS\" (SEQUENCIAL_NOTA, SEQUENCIAL_ITEM, CODIGO_EMPRESA, DOCUMENTO, "
        "SERIE, ESPECIE, DATA_EMISSAO, DATA_SAIDA_ENTRADA, CFOP, VALOR_CONTABIL, VALOR_TOTAL, TIPO_TRIBUTACAO_ICMS, "
        "TIPO_TRIBUTACAO_IPI, ORIGEM_NOTA_ENTRADA, BASE_CALCULO_ICMS, VALOR_ICMS, VALOR_ICMS_ISENTAS, VALOR_ICMS_OUTRAS, "
        "VALOR_DIFAL, VALOR_COMBATE_POBREZA, VALOR_ICMS_ST, BASE_CALCULO_ICMS_ST, BASE_CALCULO_IPI, VLR_IPI_ITEM, "
        "VALOR_IPI_ISENTAS, VALOR_IPI_OUTRAS, ALIQUOTA_ICMS, ALIQUOTA_IPI, UF, ID_PROPRIEDADE_RURAL, "
        "SEQUENCIAL_CATEGORIA_ENTRADA, SITUACAO_NOTA_ENTRADA, CODIGO_FORNECEDOR, CODIGO_CLIENTE) VALUES "
        "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    m_insExit = prepare(m_db, QStringLiteral(
        "INSERT INTO \"KARVO_FIS.NOTA_SAIDA_ITEM_ICMS\" (SEQUENCIAL_NOTA, SEQUENCIAL_ITEM, CODIGO_EMPRESA, DOCUMENTO, "
        "NUMERO_COMPLEMENTO, SERIE, ESPECIE, DATA_EMISSAO, DATA_SAIDA_ENTRADA, CFOP, VALOR_CONTABIL, VALOR_TOTAL, "
        "CODIGO_TIPO_TRIBUTACAO_ICMS, CODIGO_TIPO_TRIBUTACAO_IPI, CODIGO_TIPO_REDUCAO, BASE_CALCULO_ICMS, VALOR_ICMS, "
        "VALOR_ICMS_ISENTAS, VALOR_ICMS_OUTRAS, VALOR_COMBATE_POBREZA, VALOR_ICMS_ST, BASE_CALCULO_ICMS_ST, "
        "BASE_CALCULO_IPI, VLR_IPI_ITEM, VALOR_IPI_ISENTAS, VALOR_IPI_OUTRAS, ALIQUOTA_ICMS, ALIQUOTA_IPI, UF, "
        "ID_PROPRIEDADE_RURAL, SEQUENCIAL_CATEGORIA_PEDIDO, SITUACAO_NOTA_SAIDA, ORIGEM_NOTA_SAIDA, CODIGO_CLIENTE, "
        "CODIGO_FORNECEDOR) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    m_insTaxIn = prepare(m_db, QStringLiteral(
        "INSERT INTO \"KARVO_MAT.TRIBUTACAO_ENTRADA\" (SEQUENCIAL_TRIBUTACAO, SEQUENCIAL_NOTA_ENTRADA, "
        "CODIGO_TIPO_IMPOSTO, CODIGO_TIPO_TRIBUTACAO, ALIQUOTA) VALUES (?,?,?,?,?)"));
    m_insTaxOut = prepare(m_db, QStringLiteral(
        "INSERT INTO \"KARVO_FIS.TRIBUTACAO_SAIDA\" (SEQUENCIAL_TRIBUTACAO, SEQUENCIAL_NOTA_SAIDA, CODIGO_TIPO_IMPOSTO, "
        "CODIGO_NATUREZA_OPERACAO, CODIGO_TIPO_TRIBUTACAO, ALIQUOTA) VALUES (?,?,?,?,?,?)"));
    m_insItem = prepare(m_db, QStringLiteral(
        "INSERT INTO \"KARVO_VEN.ITEM_SAIDA_PRODUTO\" (SEQUENCIAL_ITEM_SAIDA, SEQUENCIAL_NOTA_SAIDA, SEQUENCIAL_PRODUTO, "
        "QUANTIDADE, VALOR_UNITARIO) VALUES (?,?,?,?,?)"));
    m_insPdvNote = prepare(m_db, QStringLiteral(
        "INSERT INTO \"KARVO_FIN.VENDA_PDV_NOTA\" (ID_VENDA_PDV, SEQUENCIAL_NOTA_SAIDA) VALUES (?,?)"));
    m_insReturn = prepare(m_db, QStringLiteral(
        "INSERT INTO \"KARVO_VEN.DEVOLUCAO_CLIENTE\" (SEQUENCIAL_DEVOLUCAO, SEQUENCIAL_NOTA_ENTRADA, CODIGO_CLIENTE, "
        "DATA_DEVOLUCAO) VALUES (?,?,?,?)"));
    // The order is fixed: the notes pick from the lists that reference() fills, and randomFill
    // needs the line count the scenarios leave behind. The last two share one generator, so a
    // change to the scenarios also shifts the random notes.
    reference();
    scenarios();
    randomFill(noteLines);
}

} // namespace

int demoScenarioLines()
{
    // An unconnected database is enough here, as the counting run never reaches a statement, and
    // the seed has no effect on the result.
    Generator g(QSqlDatabase(), 0);
    return g.scenarioLines();
}

void generateDemo(const QSqlDatabase &db, quint64 seed, int noteLines)
{
    if (noteLines < 0)
        throw Exception(QStringLiteral("the number of note lines cannot be negative"));
    {
        QSqlQuery q(db);
        // A failing query is taken to mean that the table is missing. The tables must have been
        // created beforehand; nothing here creates them.
        if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM \"KARVO_FIS.EMPRESA\"")) || !q.next())
            throw Exception(QStringLiteral("the database is not a host database"));
        // The company table alone decides whether the database counts as empty.
        if (q.value(0).toLongLong() != 0)
            throw Exception(QStringLiteral("the database already holds data; demo data goes into a new database"));
    }
    // Set before the transaction begins and taken back after it has ended, on the normal path as
    // well as after an exception. A new way out of this function has to restore them too.
    setBulkLoadPragmas(db);
    try {
        inTransaction(db, [&] {
            Generator g(db, seed);
            g.generate(noteLines);
        });
    } catch (...) {
        restoreSafePragmas(db);
        throw;
    }
    restoreSafePragmas(db);
    // Comes last, so that the statistics describe the finished data. An error here reaches the
    // caller although the rows are already stored.
    run(db, QStringLiteral("ANALYZE"));
}

void generateDemo(const QString &path, quint64 seed, int noteLines)
{
    // The random part gives each call its own connection name, so it cannot replace a connection
    // that is in use elsewhere in the process.
    const QString conn = QStringLiteral("karvo-hostdb-demo-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
        db.setDatabaseName(path);
        if (!db.open())
            throw EDatabaseError(QStringLiteral("cannot open %1").arg(path));
        try {
            generateDemo(db, seed, noteLines);
        } catch (...) {
            db.close();
            // Qt wants no QSqlDatabase object to refer to a connection that is being removed. db
            // is still in scope here, so it is replaced by an empty one first.
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(conn);
            throw;
        }
        db.close();
    }
    // Stands after the block, whose end has destroyed db, so nothing refers to the connection any
    // more.
    QSqlDatabase::removeDatabase(conn);
}

} // namespace karvo::hostdb
