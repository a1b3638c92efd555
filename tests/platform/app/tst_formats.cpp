// Number and date formatting and parsing under the process-wide settings.

#include "platform/app/exception.h"
#include "platform/app/formats.h"

#include <QtTest>

using namespace karvo;

// Checks that numbers and dates turn into text, and text back into values, under the process-wide
// format settings. Most tests are tables: a _data function fills the rows and the test of the same
// name runs once for each. Expected texts use a decimal comma, grouping points and day/month/year,
// so they rely on those settings being in force at the start. Two tests change the separators;
// init() keeps a copy of the settings and cleanup() puts it back, also after a failed check, so no
// change reaches a later row.
class TestFormats : public QObject {
    Q_OBJECT

private:
    FormatSettings m_saved;

private Q_SLOTS:
    void init() { m_saved = formatSettings(); }
    void cleanup() { formatSettings() = m_saved; }

    void formatFloat_data();
    void formatFloat();
    void formatFloatFollowsSettings();
    void floatToStrF_data();
    void floatToStrF();
    void variantToText_data();
    void variantToText();
    void formatDateTime_data();
    void formatDateTime();
    void strToFloat_data();
    void strToFloat();
    void strToFloatRaisesWithText();
    void strToFloatUsesSettingsSeparator();
    void strToDate_data();
    void strToDate();
};

// Format sections are split by semicolons: positive, negative, zero. A 0 forces a digit, a # shows
// one when there is one, and a comma asks for grouping; the separators printed come from the
// settings.
void TestFormats::formatFloat_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    // The negative section writes its own minus, and the formatter must not add a second one:
    // -1234.5 gives -1.234,50.
    const QString amount = QStringLiteral("#,0.00;-#,0.00");
    QTest::newRow("amount positive") << amount << 1234.5 << "1.234,50";
    QTest::newRow("amount negative") << amount << -1234.5 << "-1.234,50";
    QTest::newRow("amount zero") << amount << 0.0 << "0,00";
    QTest::newRow("amount small") << amount << 0.07 << "0,07";
    QTest::newRow("amount millions") << amount << 1234567.891 << "1.234.567,89";
    QTest::newRow("amount 1e12") << amount << 1e12 << "1.000.000.000.000,00";
    QTest::newRow("amount large cents") << amount << 123456789012.34 << "123.456.789.012,34";
    // The section is chosen after rounding. -0.004 becomes zero and loses its sign, while -0.005
    // is a tie, rounds away from zero and stays negative.
    QTest::newRow("amount negative tiny is zero") << amount << -0.004 << "0,00";
    QTest::newRow("amount tie negative") << amount << -0.005 << "-0,01";
    QTest::newRow("amount carry into group") << amount << 999999.995 << "1.000.000,00";

    const QString parens = QStringLiteral("#,0.00;(#,0.00)");
    QTest::newRow("parens negative") << parens << -1234.5 << "(1.234,50)";
    QTest::newRow("parens positive") << parens << 1234.5 << "1.234,50";
    QTest::newRow("parens negative rounds to zero") << parens << -0.001 << "0,00";
    QTest::newRow("parens negative small") << parens << -0.5 << "(0,50)";

    const QString diff = QStringLiteral("###,###,###,##0.00");
    QTest::newRow("difference") << diff << 1234567.891 << "1.234.567,89";
    QTest::newRow("difference below one") << diff << 0.5 << "0,50";
    QTest::newRow("difference negative") << diff << -1234.5 << "-1.234,50";
    // The pattern has 12 whole-number places and 1e15 has 16 digits; the extra ones are printed
    // and grouped, not cut.
    QTest::newRow("difference beyond places") << diff << 1e15 << "1.000.000.000.000.000,00";

    // Three forced digits pad 2 to 002. Without a comma there is no grouping, however long the
    // number.
    QTest::newRow("page 2") << "###000" << 2.0 << "002";
    QTest::newRow("page 0") << "###000" << 0.0 << "000";
    QTest::newRow("page 57") << "###000" << 57.0 << "057";
    QTest::newRow("page 1234 no grouping") << "###000" << 1234.0 << "1234";
    QTest::newRow("page 12345678") << "###000" << 12345678.0 << "12345678";
    QTest::newRow("page rounds") << "###000" << 2.5 << "003";

    QTest::newRow("percent") << "0.00 %" << 12.345 << "12,35 %";
    // The percent sign is plain text: 0.5 stays 0,50 and is not multiplied by 100.
    QTest::newRow("percent not scaled") << "0.00 %" << 0.5 << "0,50 %";
    QTest::newRow("percent whole") << "0 %" << 45.5 << "46 %";
    QTest::newRow("percent whole negative") << "0 %" << -45.5 << "-46 %";

    QTest::newRow("literal prefix") << "Total:,0" << 1234.0 << "Total:1.234";
    QTest::newRow("literal prefix negative") << "Total:,0" << -1234.0 << "-Total:1.234";
    QTest::newRow("quoted literal") << "\"R$ \"#,0.00" << 1234.5 << "R$ 1.234,50";
    // Inside quotes #, 0, point and semicolon lose their meaning, so this format has one section
    // and one digit place.
    QTest::newRow("quoted with specials") << "0 '#.0;'" << 5.0 << "5 #.0;";

    QTest::newRow("tie 0.005") << "0.00" << 0.005 << "0,01";
    // The doubles nearest 1.005 and 2.675 lie slightly below them, so rounding the binary value
    // would give 1,00 and 2,67. These rows need rounding on the decimal digits, half away from
    // zero.
    QTest::newRow("tie 1.005") << "0.00" << 1.005 << "1,01";
    QTest::newRow("tie 2.675") << "0.00" << 2.675 << "2,68";
    QTest::newRow("tie -0.005") << "0.00" << -0.005 << "-0,01";
    QTest::newRow("tie 0.125") << "0.00" << 0.125 << "0,13";
    // Rounding must happen once: going through 0.005 first would give 0,01.
    QTest::newRow("below tie") << "0.00" << 0.0049 << "0,00";
    QTest::newRow("negative below tie") << "0.00" << -0.0049 << "0,00";
    QTest::newRow("carry to new digit") << "0.00" << 9.995 << "10,00";
    QTest::newRow("carry to new digit from far behind") << "0.00" << 999.99996 << "1000,00";
    QTest::newRow("amount carry to new digit and group") << amount << 999.99996 << "1.000,00";
    QTest::newRow("unformatted carry to new digit") << "" << 0.9999999999999999 << "1";
    QTest::newRow("unformatted carry to new whole digit") << "" << 99999.99999999999 << "100000";
    QTest::newRow("tiny") << "0.00" << 1e-300 << "0,00";
    QTest::newRow("one decimal") << "0.0" << 0.05 << "0,1";

    QTest::newRow("optional decimals") << "0.##" << 1.5 << "1,5";
    QTest::newRow("optional decimals none") << "0.##" << 1.0 << "1";
    QTest::newRow("grouping no decimals") << "#,0" << 1234567.0 << "1.234.567";
    QTest::newRow("grouping small") << "#,0" << 999.0 << "999";

    // The mantissa takes the shape before the E: 12345.678 is 1.2345678 times 10 to the 4, printed
    // as 1,23E+04. E+ writes the exponent's sign in both directions, E- leaves out the plus.
    QTest::newRow("scientific") << "0.00E+00" << 12345.678 << "1,23E+04";
    QTest::newRow("scientific negative") << "0.00E+00" << -12345.678 << "-1,23E+04";
    QTest::newRow("scientific small") << "0.00E+00" << 0.000123 << "1,23E-04";
    // 9.996 rounds to 10.00, which is no longer a one-digit mantissa, so it becomes 1,00 and the
    // exponent goes up by one.
    QTest::newRow("scientific carry") << "0.00E+00" << 9.996 << "1,00E+01";
    QTest::newRow("scientific zero") << "0.00E+00" << 0.0 << "0,00E+00";
    QTest::newRow("scientific unsigned") << "0.0E-0" << 1234.0 << "1,2E3";

    const QString zero = QStringLiteral("0.00;-0.00;\"zero\"");
    QTest::newRow("zero section") << zero << 0.0 << "zero";
    QTest::newRow("zero section after rounding") << zero << 0.001 << "zero";
    QTest::newRow("zero section negative tiny") << zero << -0.001 << "zero";
    QTest::newRow("zero section not for values") << zero << -1.0 << "-1,00";
    // An empty negative section counts as absent: the first one is used, with a minus in front.
    QTest::newRow("empty negative section") << "0.00;" << -1.5 << "-1,50";
}

void TestFormats::formatFloat()
{
    QFETCH(QString, format);
    QFETCH(double, value);
    QFETCH(QString, expected);
    // The qualifier is needed: inside the class the plain name finds the test method, not the
    // library function.
    QCOMPARE(karvo::formatFloat(format, value), expected);
}

void TestFormats::formatFloatFollowsSettings()
{
    // Swapping the separators changes the output, not the pattern: point and comma in the format
    // keep their roles.
    formatSettings().decimalSeparator = u'.';
    formatSettings().thousandSeparator = u',';
    QCOMPARE(karvo::formatFloat(QStringLiteral("#,0.00;(#,0.00)"), -1234567.5), QStringLiteral("(1,234,567.50)"));
    QCOMPARE(karvo::floatToStrF(1234.5, FloatFormat::Number, 15, 2), QStringLiteral("1,234.50"));
}

void TestFormats::floatToStrF_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("precision");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("expected");

    // The enum goes through the table as an int and is cast back in the test. Precision counts
    // significant digits, digits counts decimals.
    const int fixed = int(FloatFormat::Fixed), number = int(FloatFormat::Number),
              general = int(FloatFormat::General);
    QTest::newRow("fixed") << 1234.5 << fixed << 15 << 2 << "1234,50";
    QTest::newRow("number") << 1234.5 << number << 15 << 2 << "1.234,50";
    QTest::newRow("number negative") << -1234.5 << number << 15 << 2 << "-1.234,50";
    QTest::newRow("number millions no decimals") << 1234567.891 << number << 15 << 0 << "1.234.568";
    QTest::newRow("fixed tie") << 2.675 << fixed << 15 << 2 << "2,68";
    QTest::newRow("fixed tiny negative") << -0.001 << fixed << 15 << 2 << "0,00";
    QTest::newRow("fixed below one") << 0.5 << fixed << 15 << 3 << "0,500";
    // Precision is applied first: four significant digits make 123.5, then two decimals pad it to
    // 123,50.
    QTest::newRow("precision limits") << 123.456 << fixed << 4 << 2 << "123,50";
    // 1e20 has 21 whole digits, more than the precision of 15, so fixed notation gives way to an
    // exponent.
    QTest::newRow("too large for precision") << 1e20 << fixed << 15 << 2 << "1E20";
    QTest::newRow("general") << 1.5 << general << 15 << 0 << "1,5";
    QTest::newRow("general rounds to precision") << 2.0 / 3.0 << general << 4 << 0 << "0,6667";
    QTest::newRow("general carry to new digit") << 0.9999999999999999 << general << 15 << 0 << "1";
    // Same value, carry at two stages: seven significant digits already round it to 1000, while at
    // precision 15 it is the two decimals that do.
    QTest::newRow("fixed carry to new digit at the precision") << 999.99996 << fixed << 7 << 2 << "1000,00";
    QTest::newRow("fixed carry to new digit at the decimals") << 999.99996 << fixed << 15 << 2 << "1000,00";
}

void TestFormats::floatToStrF()
{
    QFETCH(double, value);
    QFETCH(int, format);
    QFETCH(int, precision);
    QFETCH(int, digits);
    QFETCH(QString, expected);
    QCOMPARE(karvo::floatToStrF(value, FloatFormat(format), precision, digits), expected);
}

void TestFormats::variantToText_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("int") << QVariant(42) << "42";
    QTest::newRow("negative int") << QVariant(-7) << "-7";
    QTest::newRow("long long") << QVariant(qlonglong(12345678901LL)) << "12345678901";
    // uchar is a character type in C++, but must print as 9 and not as the character with that
    // code.
    QTest::newRow("byte is a number") << QVariant::fromValue<uchar>(9) << "9";
    QTest::newRow("tenth") << QVariant(0.1) << "0,1";
    QTest::newRow("whole double") << QVariant(12.0) << "12";
    QTest::newRow("negative double") << QVariant(-2.5) << "-2,5";
    QTest::newRow("no grouping") << QVariant(1234.5) << "1234,5";
    QTest::newRow("large double") << QVariant(1e12) << "1000000000000";
    // Widened to double, 0.1f is about 0.100000001490116; it must be written with float precision
    // to read 0,1.
    QTest::newRow("float") << QVariant(0.1f) << "0,1";
    QTest::newRow("huge double") << QVariant(1.5e20) << "1,5E20";
    QTest::newRow("date") << QVariant(QDate(2025, 3, 7)) << "07/03/2025";
    // A time of midnight is left out, so a datetime at 00:00 reads the same as a plain date.
    QTest::newRow("datetime midnight") << QVariant(QDateTime(QDate(2025, 3, 7), QTime(0, 0))) << "07/03/2025";
    QTest::newRow("datetime with time") << QVariant(QDateTime(QDate(2025, 3, 7), QTime(13, 5, 9)))
                                        << "07/03/2025 13:05:09";
    QTest::newRow("true") << QVariant(true) << "True";
    QTest::newRow("false") << QVariant(false) << "False";
    QTest::newRow("invalid") << QVariant() << "";
    // A null value that still has the type double gives empty text, not 0.
    QTest::newRow("null double") << QVariant(QMetaType(QMetaType::Double)) << "";
    QTest::newRow("text") << QVariant(QStringLiteral("abc")) << "abc";
}

void TestFormats::variantToText()
{
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    QCOMPARE(karvo::variantToText(value), expected);
}

void TestFormats::formatDateTime_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QString>("expected");

    const QDateTime t(QDate(2025, 3, 7), QTime(14, 5, 9));
    QTest::newRow("short date") << "dd/mm/yyyy" << t << "07/03/2025";
    QTest::newRow("upper case") << "DD/MM/YYYY" << t << "07/03/2025";
    QTest::newRow("date and time") << "dd/mm/yyyy hh:nn:ss" << t << "07/03/2025 14:05:09";
    // After hh, mm means minutes; taken as the month it would give 14:03.
    QTest::newRow("mm after hh is minutes") << "hh:mm" << t << "14:05";
    QTest::newRow("short parts") << "d/m/yy" << t << "7/3/25";
    QTest::newRow("quoted") << "\"dia\" dd" << t << "dia 07";
    QTest::newRow("invalid") << "dd/mm/yyyy" << QDateTime() << "";
}

void TestFormats::formatDateTime()
{
    QFETCH(QString, format);
    QFETCH(QDateTime, value);
    QFETCH(QString, expected);
    QCOMPARE(karvo::formatDateTime(format, value), expected);
    // formatDate() gets no time, so it is compared when the format has no hour part or the time is
    // midnight. The invalid row takes this path with an invalid date.
    if (value.time() == QTime(0, 0) || !format.contains(u'h'))
        QCOMPARE(karvo::formatDate(format, value.date()), expected);
}

void TestFormats::strToFloat_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");

    QTest::newRow("decimal") << "1234,5" << true << 1234.5;
    QTest::newRow("negative") << "-0,5" << true << -0.5;
    QTest::newRow("plus") << "+3" << true << 3.0;
    QTest::newRow("leading separator") << ",5" << true << 0.5;
    QTest::newRow("trailing separator") << "5," << true << 5.0;
    QTest::newRow("exponent") << "1,5e3" << true << 1500.0;
    QTest::newRow("negative exponent") << "25E-1" << true << 2.5;
    QTest::newRow("spaces around") << " 12 " << true << 12.0;
    // Grouping is refused even though formatFloat() writes it, so grouped output does not read
    // back.
    QTest::newRow("thousands") << "1.234,5" << false << 0.0;
    QTest::newRow("point") << "1.5" << false << 0.0;
    QTest::newRow("letters") << "abc" << false << 0.0;
    QTest::newRow("empty") << "" << false << 0.0;
    QTest::newRow("sign only") << "-" << false << 0.0;
    QTest::newRow("trailing text") << "1,5x" << false << 0.0;
    QTest::newRow("inner space") << "1 5" << false << 0.0;
    // Beyond the range of a double (about 1.8e308): refused rather than returned as infinity.
    QTest::newRow("overflow") << "1e400" << false << 0.0;
    QTest::newRow("other digits") << QStringLiteral("\u0661\u0662") << false << 0.0;
}

void TestFormats::strToFloat()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, value);
    // A value no row expects, so a write on failure shows up.
    double parsed = -99;
    QCOMPARE(tryStrToFloat(text, parsed), valid);
    if (valid)
        QCOMPARE(parsed, value);
    else
        QCOMPARE(parsed, -99.0); // untouched on failure
}

void TestFormats::strToFloatRaisesWithText()
{
    QCOMPARE(karvo::strToFloat(QStringLiteral("-12,25")), -12.25);
    try {
        karvo::strToFloat(QStringLiteral("12a"));
        // Without this a call that does not throw would pass the test unnoticed.
        QFAIL("no exception");
    } catch (const Exception &e) {
        QCOMPARE(e.message(), QStringLiteral("'12a' is not a valid floating point value"));
    }
}

void TestFormats::strToFloatUsesSettingsSeparator()
{
    formatSettings().decimalSeparator = u'.';
    double v = 0;
    QVERIFY(tryStrToFloat(QStringLiteral("1.5"), v));
    QCOMPARE(v, 1.5);
    QVERIFY(!tryStrToFloat(QStringLiteral("1,5"), v));
}

void TestFormats::strToDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("expected"); // invalid: the text is refused

    const QTime midnight(0, 0);
    QTest::newRow("short date") << "07/03/2025" << QDateTime(QDate(2025, 3, 7), midnight);
    QTest::newRow("single digits") << "7/3/2025" << QDateTime(QDate(2025, 3, 7), midnight);
    QTest::newRow("spaces") << " 07/03/2025 " << QDateTime(QDate(2025, 3, 7), midnight);
    QTest::newRow("leap day") << "29/02/2024" << QDateTime(QDate(2024, 2, 29), midnight);
    // Impossible days are refused, not rolled over into March.
    QTest::newRow("31 february") << "31/02/2025" << QDateTime();
    QTest::newRow("29 february non leap") << "29/02/2025" << QDateTime();
    QTest::newRow("month 13") << "07/13/2025" << QDateTime();
    QTest::newRow("day 0") << "00/03/2025" << QDateTime();
    QTest::newRow("two digit year") << "07/03/25" << QDateTime();
    QTest::newRow("other separator") << "07-03-2025" << QDateTime();
    QTest::newRow("letters") << "aa/bb/cccc" << QDateTime();
    QTest::newRow("empty") << "" << QDateTime();
    QTest::newRow("extra part") << "07/03/2025/1" << QDateTime();
}

void TestFormats::strToDate()
{
    QFETCH(QString, text);
    QFETCH(QDateTime, expected);
    QDate date;
    QCOMPARE(tryStrToDate(text, date), expected.isValid());
    if (expected.isValid())
        QCOMPARE(date, expected.date());

    // The same text with a time of day, read as a date and time.
    QDateTime dt;
    QCOMPARE(tryStrToDateTime(text, dt), expected.isValid());
    if (expected.isValid())
        QCOMPARE(dt, expected);
    // Trimmed because the row with spaces would otherwise have extra blanks before the time. The
    // empty row becomes a time alone, which must fail as well.
    QCOMPARE(tryStrToDateTime(text.trimmed() + QStringLiteral(" 13:05:09"), dt), expected.isValid());
    if (expected.isValid())
        QCOMPARE(dt, QDateTime(expected.date(), QTime(13, 5, 9)));
    QVERIFY(!tryStrToDateTime(text.trimmed() + QStringLiteral(" 25:00"), dt));
    // A date parser must not accept and drop a time of day.
    QVERIFY(!tryStrToDate(text.trimmed() + QStringLiteral(" 13:05"), date));
}

QTEST_GUILESS_MAIN(TestFormats)
#include "tst_formats.moc"
