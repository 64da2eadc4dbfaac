// Tests of formula evaluation: edge cases and debug lines, a randomised comparison with a recursive
// evaluation of generated formulas, and a fuzz run over arbitrary texts.
#include "model/formulaparser.h"
#include "model/model.h"

#include "tests/commontest.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <random>

namespace {

// Expected results for rows where evaluation produces an infinity or a NaN instead of a finite
// number.
const double inf = std::numeric_limits<double>::infinity();
const double notANumber = std::numeric_limits<double>::quiet_NaN();

// Values go by the parser's variable order; the rows read it as T, C, E first, then other names as
// they first appear, e.g. EMAX*C/(EC50+C) takes {0, 2, 0, 100, 2} for T, C, E, EMAX, EC50.
double evaluateText(const QString &formula, const QVector<double> &values)
{
    formulaParser parser(formula);
    parser.parse();
    return parser.evaluate(values);
}

// Records every message, the engine's debug lines turned on; when forwarding, hands it on to Qt Test's handler, which
// honours ignoreMessage.
class messageRecorder
{
public:
    // lines is static because handle must be a plain function; each recorder clears what an
    // earlier one collected. programOn is built before this body runs, so debug lines are on once
    // the handler is installed.
    explicit messageRecorder(bool forward)
    {
        lines.clear();
        forwarding = forward;
        previous = qInstallMessageHandler(&handle);
    }
    // Restores the handler found at construction; programOn is destroyed only after this, when
    // recording has already stopped.
    ~messageRecorder() { qInstallMessageHandler(previous); }

    static inline QStringList lines;

private:
    ProgramDebugOn programOn;


    // Records messages of every type; without forwarding they stop here, so Qt Test neither prints
    // them nor matches them against ignoreMessage.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        lines << message;
        if (forwarding && previous)
            previous(type, context, message);
    }

    static inline bool forwarding = false;
    static inline QtMessageHandler previous = nullptr;
};

// The 13 functions as the language defines them, written out independently of the evaluator.
struct functionDefinition
{
    const char *name;
    double (*apply)(double);
};
// Names carry their opening parenthesis, as the generator writes them. LOG and LN are both the
// natural logarithm, and SIGN gives 1 at 0, as the SIGN of zero row expects.
const functionDefinition functions[] = {
    {"EXP(", [](double x) { return std::exp(x); }},
    {"LOG(", [](double x) { return std::log(x); }},
    {"LOG10(", [](double x) { return std::log(x) / 2.302585092994046; }},
    {"ABS(", [](double x) { return x < 0 ? -x : x; }},
    {"SIGN(", [](double x) { return x < 0 ? -1.0 : 1.0; }},
    {"SQRT(", [](double x) { return std::pow(x, 0.5); }},
    {"SIN(", [](double x) { return std::sin(x); }},
    {"COS(", [](double x) { return std::cos(x); }},
    {"TAN(", [](double x) { return std::tan(x); }},
    {"ASIN(", [](double x) { return std::asin(x); }},
    {"ACOS(", [](double x) { return std::acos(x); }},
    {"ATAN(", [](double x) { return std::atan(x); }},
    {"LN(", [](double x) { return std::log(x); }},
};

// Well-formed formulas built as trees and evaluated recursively while they are written out, with the
// fewest parentheses that precedence and associativity allow, plus some redundant ones.
class formulaGenerator
{
public:
    // Carries the formula text with the value it must evaluate to; priority is 2 for sums, 3 for
    // products, 4 for powers and signs, 5 otherwise, and decides where the parent adds
    // parentheses.
    struct expression
    {
        QString text;
        double value;
        int priority; // 5 for operands, functions and parenthesised expressions; signs rank with the power
    };

    explicit formulaGenerator(std::mt19937 &random) : random(random) {}

    // Depth 0 forces an operand, so trees end by the depth asked for. Draws give 25 % operands, 45
    // % binary operations, 10 % signs, 20 % functions; one result in ten gets redundant
    // parentheses with blanks inside, raising its priority to 5.
    expression generate(int depth)
    {
        expression result;
        const double draw = uniform();
        if (depth == 0 || draw < 0.25)
            result = operand();
        else if (draw < 0.7)
            result = binary(depth);
        else if (draw < 0.8)
            result = sign(depth);
        else
            result = function(depth);
        if (uniform() < 0.1)
            result = {"(" + space() + result.text + space() + ")", result.value, 5};
        return result;
    }

    // Each variable's value by its upper-case name.
    QHash<QString, double> variableValues;

private:
    double uniform() { return std::uniform_real_distribution<double>(0.0, 1.0)(random); }
    int pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); }
    QString space()
    {
        // Three of the seven draws add nothing; line feed, tab and carriage return must be skipped
        // like a space.
        static const char *const spaces[] = {"", "", "", " ", "\n", "\t", "\r"};
        return QString::fromLatin1(spaces[pick(int(std::size(spaces)))]);
    }

    expression operand()
    {
        // Literal forms include a trailing and a leading point, signed exponents and a lower-case
        // e.
        static const struct { const char *text; double value; } numbers[] = {
            {"3", 3}, {"0.5", 0.5}, {"2.", 2}, {".25", 0.25}, {"17", 17}, {"1.5E2", 150},
            {"2E-3", 0.002}, {"4e+1", 40}, {"0.1", 0.1}, {"7.25", 7.25}};
        // Names include $, _, a point, a leading digit and mixed case; C, E and T reuse the names
        // whose values come first in the parser's list.
        static const struct { const char *text; double value; } names[] = {
            {"K1", 1.3}, {"EC50", 2.7}, {"emax", 40}, {"C", 0.8}, {"E", 12}, {"T", 3.5}, {"TIME", 0.25},
            {"Cp", 1.9}, {"A$B", 0.6}, {"2C", 4.1}, {"K_A", 0.45}, {"X.Y", 1.1}};
        if (uniform() < 0.4) {
            const auto &number = numbers[pick(int(std::size(numbers)))];
            return {QString::fromLatin1(number.text), number.value, 5};
        }
        const auto &name = names[pick(int(std::size(names)))];
        // Stored under the upper-case name: matchesRecursiveEvaluation looks values up by the
        // parser's variable names, which must therefore come in upper case, also for the
        // lower-cased formulas.
        variableValues.insert(QString::fromLatin1(name.text).toUpper(), name.value);
        return {QString::fromLatin1(name.text), name.value, 5};
    }

    expression binary(int depth)
    {
        static const char operators[] = {'+', '-', '*', '/', '^'};
        const char op = operators[pick(5)];
        const int priority = op == '^' ? 4 : (op == '*' || op == '/') ? 3 : 2;
        expression left = generate(depth - 1);
        expression right = generate(depth - 1);
        // ^ groups to the right, so an equal-priority left operand needs parentheses, as in
        // (2^3)^2; the others group to the left, so an equal-priority right operand does, as in
        // 8-(4-2). A sign stays bare right of ^, giving 2^-1, but gets (-2)^2 on the left.
        if (left.priority < priority || (left.priority == priority && op == '^'))
            left.text = "(" + left.text + ")";
        if (right.priority < priority || (right.priority == priority && op != '^'))
            right.text = "(" + right.text + ")";
        const double x = left.value;
        const double y = right.value;
        // Plain C++ arithmetic: x/0 gives an infinity and pow of a negative base to a fractional
        // power a NaN, which is why the run counts finite results.
        const double value = op == '+' ? x + y : op == '-' ? x - y : op == '*' ? x * y : op == '/' ? x / y
                                                                                               : std::pow(x, y);
        return {left.text + space() + QLatin1Char(op) + space() + right.text, value, priority};
    }

    // A sign binds what follows more loosely than "^" and more tightly than "*": its operand needs parentheses
    // when it is a product or a sum. As an operand itself it ranks like a power: parenthesised before "^", bare
    // after any operator, as in 2*-3 and 2^-1.
    expression sign(int depth)
    {
        // Minus seven times in ten. Sums and products under a sign get parentheses; a power or
        // another sign stays bare, as in -2^2 and --C.
        const bool minus = uniform() < 0.7;
        expression operand = generate(depth - 1);
        if (operand.priority < 4)
            operand.text = "(" + operand.text + ")";
        return {QLatin1String(minus ? "-" : "+") + space() + operand.text, minus ? -operand.value : operand.value, 4};
    }

    expression function(int depth)
    {
        const functionDefinition &f = functions[pick(int(std::size(functions)))];
        const expression argument = generate(depth - 1);
        QString name = QString::fromLatin1(f.name);
        if (uniform() < 0.3)
            name = name.toLower();
        // The name already ends in its opening parenthesis, so the argument needs no more; three
        // names in ten are lower case.
        return {name + space() + argument.text + space() + ")", f.apply(argument.value), 5};
    }

    // Shared with the test and with every generator, so one seed fixes the whole sequence of
    // formulas.
    std::mt19937 &random;
};

} // namespace

class tst_formulaevaluation : public QObject
{
    Q_OBJECT

private slots:
    void values_data();
    void values();
    void signs_data();
    void signs();
    void debugLines_data();
    void debugLines();
    void modelValues();
    void matchesRecursiveEvaluation();
    void arbitraryTextNeverFails();
};

void tst_formulaevaluation::values_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<double>("expected");

    // T, C, E = 0, 2, 0.
    const QVector<double> tce{0, 2, 0};
    QTest::newRow("concentration") << "C" << tce << 2.0;
    QTest::newRow("number") << "5" << tce << 5.0;
    QTest::newRow("parenthesised") << "(C)" << tce << 2.0;
    QTest::newRow("Emax model") << "EMAX*C/(EC50+C)" << QVector<double>{0, 2, 0, 100, 2} << 50.0;
    QTest::newRow("power right-associative") << "2^3^2" << tce << 512.0;
    QTest::newRow("difference left-associative") << "8-4-2" << tce << 2.0;
    QTest::newRow("quotient then product") << "7/2*2" << tce << 7.0;
    // Blanks vanish before tokens form: 1 + 2\n3 reads as 1+23 = 24.
    QTest::newRow("blanks and line feeds removed") << "1 + 2\n3" << tce << 24.0;
    QTest::newRow("lower case") << "t*c+e" << QVector<double>{3, 2, 1} << 7.0;
    QTest::newRow("zero minus") << "0-C" << tce << -2.0;
    QTest::newRow("function of zero minus") << "EXP(0-C)" << tce << std::exp(-2.0);
    // A name before a parenthesis is no product: with K = 3 the row expects 0, not 6.
    QTest::newRow("no implicit product") << "K(C)" << QVector<double>{0, 2, 0, 3} << 0.0;
    // A missing close parenthesis counts as supplied at the end, and a stray one after a complete
    // expression is dropped: both give C+1 = 3.
    QTest::newRow("unclosed parenthesis") << "(C+1" << tce << 3.0;
    QTest::newRow("stray close after operators") << "C+1)" << tce << 3.0;
    // Malformed formulas from here on evaluate to 0.
    QTest::newRow("lone operator") << "+" << tce << 0.0;
    QTest::newRow("lone parenthesis") << "(" << tce << 0.0;
    QTest::newRow("empty parentheses") << "()" << tce << 0.0;
    QTest::newRow("function without argument") << "EXP()" << tce << 0.0;
    QTest::newRow("operand left over") << "C+1 2+" << tce << 0.0;

    QTest::newRow("EXP") << "EXP(1)" << tce << std::exp(1.0);
    QTest::newRow("LOG") << "LOG(C)" << tce << std::log(2.0);
    QTest::newRow("LOG10") << "LOG10(1000)" << tce << 3.0;
    QTest::newRow("ABS") << "ABS(0-3)" << tce << 3.0;
    QTest::newRow("SIGN negative") << "SIGN(0-3)" << tce << -1.0;
    QTest::newRow("SIGN of zero") << "SIGN(0)" << tce << 1.0;
    QTest::newRow("SQRT") << "SQRT(C*8)" << tce << 4.0;
    QTest::newRow("SIN") << "SIN(C)" << tce << std::sin(2.0);
    QTest::newRow("COS") << "COS(C)" << tce << std::cos(2.0);
    QTest::newRow("TAN") << "TAN(C)" << tce << std::tan(2.0);
    QTest::newRow("ASIN") << "ASIN(C/4)" << tce << std::asin(0.5);
    QTest::newRow("ACOS") << "ACOS(C/4)" << tce << std::acos(0.5);
    QTest::newRow("ATAN") << "ATAN(C)" << tce << std::atan(2.0);
    QTest::newRow("LN") << "LN(C)" << tce << std::log(2.0);
    // Domain errors and overflow come through as NaN and infinities, not as 0.
    QTest::newRow("SQRT of negative") << "SQRT(0-4)" << tce << notANumber;
    QTest::newRow("division by zero") << "1/0" << tce << inf;
    QTest::newRow("LOG of zero") << "LOG(0)" << tce << -inf;

    QTest::newRow("signed exponent") << "1E-5*2" << tce << 2e-5;
    QTest::newRow("plus-signed exponent") << "2.5E+3" << tce << 2500.0;
    QTest::newRow("overflowing exponent") << "1E999" << tce << inf;
    // K1E is read as a name, not as part of 1E-5: 7 - 5 = 2.
    QTest::newRow("name ending in E before a sign") << "K1E-5" << QVector<double>{0, 0, 0, 7} << 2.0;
    QTest::newRow("dollar in a name") << "A$B*2" << QVector<double>{0, 0, 0, 3} << 6.0;
    QTest::newRow("tab and carriage return as blanks") << "K\t*\r2" << QVector<double>{0, 0, 0, 4} << 8.0;
    // Values beyond the formula's variables are ignored.
    QTest::newRow("extra values ignored") << "C" << QVector<double>{0, 2, 0, 9, 9} << 2.0;
}

void tst_formulaevaluation::values()
{
    QFETCH(QString, formula);
    QFETCH(QVector<double>, values);
    QFETCH(double, expected);

    const double result = evaluateText(formula, values);
    QVERIFY2(sameValue(result, expected, relative(1e-12)),
             qPrintable(QStringLiteral("got %1, expected %2").arg(result, 0, 'g', 17).arg(expected)));
}

// A "-" or "+" with no operand before it negates, or keeps, what follows, binding more loosely than "^" and more
// tightly than "*" and "/". Values [t, C, E, K] = [2, 2, 3, 0.5] where a row names no others.
void tst_formulaevaluation::signs_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<double>("expected");

    QTest::newRow("leading minus") << "-C" << -2.0;
    QTest::newRow("leading plus") << "+C" << 2.0;
    QTest::newRow("minus before a power") << "-2^2" << -4.0;
    QTest::newRow("minus in an exponent") << "2^-1" << 0.5;
    // The exponent's sign covers 1^2: 2^(-(1^2)) = 0.5.
    QTest::newRow("minus in a right-associative exponent") << "2^-1^2" << 0.5;
    QTest::newRow("parenthesised minus under a power") << "(-2)^2" << 4.0;
    QTest::newRow("minus before a product") << "-2*3" << -6.0;
    QTest::newRow("minus after a product") << "2*-C" << -4.0;
    // The sign binds only the 4: (1/-4)*2 = -0.5.
    QTest::newRow("minus after a quotient") << "1/-4*2" << -0.5;
    QTest::newRow("minus before a sum") << "-2+3" << 1.0;
    // 3 - (-2) = 5; with a plus sign the next row gives 3 - 2 = 1.
    QTest::newRow("minus after a difference") << "3--C" << 5.0;
    QTest::newRow("plus after a difference") << "3-+C" << 1.0;
    QTest::newRow("two signs") << "--C" << 2.0;
    QTest::newRow("minus after an open parenthesis") << "(-C)" << -2.0;
    QTest::newRow("minus of a parenthesis") << "-(C+1)*2" << -6.0;
    QTest::newRow("minus inside a function") << "EXP(-K*T)" << std::exp(-1.0);
    QTest::newRow("ABS of a negative number") << "ABS(-3)" << 3.0;
    QTest::newRow("minus before a signed exponent") << "-1E-5*2" << -2e-5;
    // With K = 0.5 and E = 3: -(0.5·3) = -1.5, and -0.5·(3 - 2) = -0.5.
    QTest::newRow("first-order loss") << "-K*E" << -1.5;
    QTest::newRow("loss towards C") << "-K*(E-C)" << -0.5;
    QTest::newRow("binary minus after a parenthesis") << "(C)-1" << 1.0;
}

void tst_formulaevaluation::signs()
{
    QFETCH(QString, formula);
    QFETCH(double, expected);

    // No forwarding: any debug line at all fails the row, so a sign must never be reported as a
    // malformed formula.
    messageRecorder recorder(false);
    QCOMPARE(evaluateText(formula, {2, 2, 3, 0.5}), expected);
    QVERIFY2(messageRecorder::lines.isEmpty(), qPrintable(messageRecorder::lines.join('\n')));
}

void tst_formulaevaluation::debugLines_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<double>("expected");

    // Each row lists the debug lines in the order expected; an empty list means evaluation must
    // stay silent.
    const QString noTree = QStringLiteral("the parser tree does not exist");
    const QString notOperator = QStringLiteral("This token is not an operator");
    const QString onOperator = QStringLiteral("Cannot operate on operator");
    const QString notEnough = QStringLiteral("not enough variable values");

    // Without parse() there is no tree, just as for an empty formula.
    QTest::newRow("never parsed") << "C" << false << QVector<double>{0, 2, 0} << QStringList{noTree} << 0.0;
    QTest::newRow("empty formula") << "" << true << QVector<double>{0, 2, 0} << QStringList{noTree} << 0.0;
    QTest::newRow("stray close on empty stack") << "A)" << true << QVector<double>{0, 2, 0, 1}
                                                << QStringList{notOperator} << 0.0;
    QTest::newRow("error used as operand") << "A))+B" << true << QVector<double>{0, 2, 0, 1, 1}
                                           << QStringList{notOperator, onOperator} << 0.0;
    // K has no value: each of its two uses reports once and counts as 0, so 0·0 + 2 = 2.
    QTest::newRow("missing variable, each use") << "K*K+C" << true << QVector<double>{0, 2}
                                                << QStringList{notEnough, notEnough} << 2.0;
    QTest::newRow("missing variable alone") << "K" << true << QVector<double>{} << QStringList{notEnough}
                                            << 0.0;
    QTest::newRow("missing function argument") << "SQRT(K)+1" << true << QVector<double>{0, 2, 0}
                                               << QStringList{notEnough} << 1.0;
    QTest::newRow("well-formed, silent") << "EMAX*C/(EC50+C)" << true << QVector<double>{0, 2, 0, 100, 2}
                                         << QStringList{} << 50.0;
    // A binary operator without a left operand, or a sign without an operand, yields 0 without a
    // debug line.
    QTest::newRow("binary without left operand, silent") << "*C" << true << QVector<double>{0, 2, 0}
                                                         << QStringList{} << 0.0;
    QTest::newRow("sign without operand, silent") << "2*-" << true << QVector<double>{0, 2, 0}
                                                  << QStringList{} << 0.0;
}

void tst_formulaevaluation::debugLines()
{
    QFETCH(QString, formula);
    QFETCH(bool, parsed);
    QFETCH(QVector<double>, values);
    QFETCH(QStringList, lines);
    QFETCH(double, expected);

    formulaParser parser(formula);
    if (parsed)
        parser.parse();
    // Qt Test fails the row if any listed line is not received; the recorder forwards so these
    // matches happen, and its exact list then checks the order and that nothing more was logged.
    for (const QString &line : lines)
        QTest::ignoreMessage(QtDebugMsg, qPrintable(line));
    messageRecorder recorder(true);
    QCOMPARE(parser.evaluate(values), expected);
    QCOMPARE(messageRecorder::lines, lines);
}

void tst_formulaevaluation::modelValues()
{
    parameters p;
    p.pd.count = 2;
    p.pd.values = {100, 2};

    formulaParser emax(QStringLiteral("EMAX*C/(EC50+C)+E*T"));
    emax.parse();
    // PD values give EMAX = 100, EC50 = 2; with T = 3, C = 2 and E = 5, 100·2/4 + 5·3 = 65, and
    // the second E value 99 is unused.
    QCOMPARE(emax.evaluateModel(3, 2, {5, 99}, p), 65.0);
    // This form takes no E: the result 50 shows E entering as 0.
    QCOMPARE(emax.evaluateModelCopy(3, 2, p), 50.0);

    formulaParser initial(QStringLiteral("E+1"));
    initial.parse();
    // E + 1 = 1 confirms the same with T = C = 0.
    QCOMPARE(initial.evaluateModelCopy(0, 0, p), 1.0);

    // The formula's third parameter has no value in the PD group.
    formulaParser tooMany(QStringLiteral("EMAX+EC50+K"));
    tooMany.parse();
    // Turns debug lines on so the expected message is emitted; K enters as 0, leaving 100 + 2 =
    // 102.
    const ProgramDebugOn programOn;
    QTest::ignoreMessage(QtDebugMsg, "not enough variable values");
    QCOMPARE(tooMany.evaluateModel(0, 0, {0}, p), 102.0);
}

void tst_formulaevaluation::matchesRecursiveEvaluation()
{
    // Fixed seed: the same 3000 formulas on every run.
    std::mt19937 random(20240611);
    int finite = 0;
    const int formulas = 3000;
    for (int n = 0; n < formulas; ++n) {
        // A fresh generator per formula, so variableValues holds only this formula's names, while
        // the shared engine carries on.
        formulaGenerator generator(random);
        const formulaGenerator::expression expected = generator.generate(5);
        QString text = expected.text;
        // Every third formula in lower case, checking that names and functions match without
        // regard to case.
        if (n % 3 == 0)
            text = text.toLower();

        formulaParser parser(text);
        parser.parse();
        QVector<double> values;
        // Names the parser lists but the formula never uses get 0.
        for (const QString &name : qAsConst(parser.variables))
            values << generator.variableValues.value(name, 0.0);

        // Generated formulas are well-formed, so no debug line may appear.
        messageRecorder recorder(false);
        const double result = parser.evaluate(values);
        QVERIFY2(messageRecorder::lines.isEmpty(), qPrintable(text));
        QVERIFY2(sameValue(result, expected.value),
                 qPrintable(QStringLiteral("%1: got %2, expected %3")
                                .arg(text).arg(result, 0, 'g', 17).arg(expected.value, 0, 'g', 17)));

        parameters p;
        // The model form splits the same vector: T, C, one E, then the PD group from the fourth
        // value on; it must agree with plain evaluation.
        p.pd.values = values.mid(3);
        const double modelResult = parser.evaluateModel(values[0], values[1], {values[2]}, p);
        QVERIFY(sameValue(modelResult, result, relative(1e-12)));
        if (std::isfinite(result))
            ++finite;
    }
    // Guards the generator: mostly NaN or infinite results would compare little.
    QVERIFY(finite > formulas / 2);
}

void tst_formulaevaluation::arbitraryTextNeverFails()
{
    static const char *const fragments[] = {
        "(", ")", "(", ")", "+", "-", "*", "/", "^", "$", "\t", " ", "\n", "\r", "1", "2", ".", "E", "e", "C",
        "T", "K", "X", "EXP(", "ASIN(", "SIN(", "LOG10(", "LOG(", "ln(", "SIGN(", "1E-5", "K1E+", "INF", "\xc3\xa9"};
    std::mt19937 random(7);
    const auto pick = [&random](int count) { return std::uniform_int_distribution<int>(0, count - 1)(random); };

    // Malformed texts log debug lines; the recorder swallows them and they are not checked here.
    messageRecorder recorder(false);
    for (int n = 0; n < 20000; ++n) {
        QString text;
        // 0 to 24 pieces, so the empty text is included.
        const int length = pick(25);
        for (int k = 0; k < length; ++k) {
            // One piece in four is a single printable ASCII character from 0x20 to 0x7E.
            if (pick(4) == 0)
                text += QChar(0x20 + pick(95));
            else
                text += QString::fromUtf8(fragments[pick(int(std::size(fragments)))]);
        }

        formulaParser parser(text);
        parser.parse();
        // The parser lists at least three variables and no name twice; removeDuplicates returns
        // how many it removed.
        QVERIFY(parser.variables.size() >= 3);
        QCOMPARE(parser.variables.removeDuplicates(), 0);
        // Every postfix token is resolved, and each variable token's value is an index into
        // variables.
        for (const formulaToken &token : qAsConst(parser.postfix)) {
            QVERIFY2(token.type != tokenUnresolved, qPrintable(text));
            if (token.type == tokenVariable)
                QVERIFY(token.value >= 0 && token.value < parser.variables.size());
        }

        // 0 to 7 values, often fewer than the variables, so missing values are exercised too.
        QVector<double> values(pick(8));
        for (double &value : values)
            value = std::uniform_real_distribution<double>(-3.0, 3.0)(random);
        parameters p;
        p.pd.values = values;
        // These results are not checked: the calls only need to return.
        parser.evaluate(values);
        parser.evaluateModelCopy(0.5, 1.5, p);
        QVector<double> assembled{0.5, 1.5, 2.5};
        assembled += values;
        // evaluateModel must equal evaluate on T, C, E = 0.5, 1.5, 2.5 followed by the PD values.
        QVERIFY(sameValue(parser.evaluateModel(0.5, 1.5, {2.5}, p), parser.evaluate(assembled), relative(1e-12)));

        const QVector<formulaToken> first = parser.postfix;
        // Parsing again must rebuild the same postfix rather than add to it.
        parser.parse();
        QCOMPARE(parser.postfix.size(), first.size());
        for (int k = 0; k < first.size(); ++k) {
            QCOMPARE(parser.postfix.at(k).type, first.at(k).type);
            QCOMPARE(parser.postfix.at(k).text, first.at(k).text);
        }
    }
}

QTEST_GUILESS_MAIN(tst_formulaevaluation)
#include "tst_formulaevaluation.moc"
