// Tests of the formula tokenizer, the variable list and the postfix conversion.
#include "model/formulaparser.h"

#include <QtTest>

namespace {

// Sign tokens share their text with the binary "-" and "+", so only the value, one of the two sign
// codes, tells them apart; render and postfixOrder both rely on this.
bool isSign(const formulaToken &token)
{
    return token.type == tokenOperator && (token.value == negationCode || token.value == plusSignCode);
}

// One token as "kind:text" (n number, v variable, o operator, s sign, u unresolved, x error), tokens joined by
// blanks.
QString render(const QVector<formulaToken> &tokens)
{
    QStringList parts;
    for (const formulaToken &token : tokens) {
        // The order of the chain matters: a sign is matched before the general operator case, and
        // any other type, an error token included, falls through to "x". For example, the postfix
        // of "-C" renders as "v:C s:-".
        const char *kind = token.type == tokenNumber ? "n"
                           : token.type == tokenVariable ? "v"
                           : isSign(token) ? "s"
                           : token.type == tokenOperator ? "o"
                           : token.type == tokenUnresolved ? "u" : "x";
        // Each part uses the typed text rather than displayText, so a number keeps its spelling,
        // as in "n:1E-5".
        parts << QStringLiteral("%1:%2").arg(QLatin1String(kind), token.text);
    }
    // An empty token list gives an empty string, which is what the "empty" rows compare against.
    return parts.join(QLatin1Char(' '));
}

} // namespace

class tst_formulaparser : public QObject
{
    Q_OBJECT

private slots:
    void variableList_data();
    void variableList();
    void postfixOrder_data();
    void postfixOrder();
    void splitAtOneOperator_data();
    void splitAtOneOperator();
    void constructionAndReparse();
    void wellFormedness_data();
    void wellFormedness();
    void blanksCompileAway_data();
    void blanksCompileAway();
};

// Every expected list starts with the three slots for time, concentration and effect, in that
// order. A slot takes the spelling the formula uses ("T", "TIME", "CONCENTRATION", "CE"), and
// otherwise its default. Other names follow, upper-cased and once each, in order of first
// appearance. For example, "T*TIME" gives TIME the time slot and leaves T as an ordinary name,
// while "CP+CE" puts CE in the concentration slot and lists CP.
void tst_formulaparser::variableList_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QStringList>("expected");

    // IC50 and C each appear twice in different cases but are listed once, and C fills the
    // concentration slot rather than being appended.
    QTest::newRow("IC50 example") << "ic50*c/( IC50 + C )" << QStringList{"Time", "C", "E", "IC50"};
    QTest::newRow("empty") << "" << QStringList{"Time", "C", "E"};
    QTest::newRow("T as time") << "T*K" << QStringList{"T", "C", "E", "K"};
    QTest::newRow("TIME wins over T") << "T*TIME" << QStringList{"TIME", "C", "E", "T"};
    QTest::newRow("concentration spelled out") << "concentration*SLOPE"
                                               << QStringList{"Time", "CONCENTRATION", "E", "SLOPE"};
    QTest::newRow("C wins over CE") << "CE*C" << QStringList{"Time", "C", "E", "CE"};
    QTest::newRow("CE wins over CP") << "CP+CE" << QStringList{"Time", "CE", "E", "CP"};
    QTest::newRow("effect in lower case") << "emax*e" << QStringList{"Time", "C", "E", "EMAX"};
    QTest::newRow("first appearance, once each") << "B+A*B-2.5*A" << QStringList{"Time", "C", "E", "B", "A"};
    QTest::newRow("digit-led name") << "2C*C" << QStringList{"Time", "C", "E", "2C"};
    QTest::newRow("arc function whole") << "ASIN(X)+ACOS(Y)" << QStringList{"Time", "C", "E", "X", "Y"};
    // A line break inside a name is dropped, so "K\n1" reads as the single name K1.
    QTest::newRow("line break ignored") << "K\n1*C" << QStringList{"Time", "C", "E", "K1"};
    QTest::newRow("tab and carriage return ignored") << "K\t1*\r\nC" << QStringList{"Time", "C", "E", "K1"};
    QTest::newRow("dollar is a name character") << "A$B*C^D$" << QStringList{"Time", "C", "E", "A$B", "D$"};
    // A signed exponent belongs to a number only when digits lead the token and nothing but digits
    // follows the sign. "1E-5" and "2.5E+3" are numbers, "K1E-5" is the name K1E minus 5, and
    // "1E-5X" is the names 1E and 5X.
    QTest::newRow("signed exponent is a number") << "1E-5*K+2.5E+3" << QStringList{"Time", "C", "E", "K"};
    QTest::newRow("name ending in E before a sign") << "K1E-5" << QStringList{"Time", "C", "E", "K1E"};
    QTest::newRow("exponent not followed by digits only") << "1E-5X" << QStringList{"Time", "C", "E", "1E", "5X"};
    QTest::newRow("INF and NAN are names") << "INF*NAN" << QStringList{"Time", "C", "E", "INF", "NAN"};
}

// Construction alone fills the variable list, and the postfix stays empty until parse is called;
// variableNames and the variables field must agree.
void tst_formulaparser::variableList()
{
    QFETCH(QString, formula);
    QFETCH(QStringList, expected);

    formulaParser parser(formula);
    QCOMPARE(parser.variableNames(), expected);
    QCOMPARE(parser.variables, expected);
    QVERIFY(parser.postfix.isEmpty());
}

// In postfix an open parenthesis appears as the operator "(" after its contents, and a function as
// its name with the parenthesis, such as "EXP(". A matched close parenthesis leaves no token.
// "2^3^2" groups as 2^(3^2) = 512, while "8-4-2" groups as (8-4)-2 = 2.
void tst_formulaparser::postfixOrder_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("expected");

    QTest::newRow("IC50 example") << "ic50*c/( IC50 + C )"
                                  << "v:IC50 v:C o:* v:IC50 v:C o:+ o:( o:/";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("power is right-associative") << "2^3^2" << "n:2 n:3 n:2 o:^ o:^";
    QTest::newRow("difference is left-associative") << "8-4-2" << "n:8 n:4 o:- n:2 o:-";
    QTest::newRow("product before sum") << "2*3+4" << "n:2 n:3 o:* n:4 o:+";
    QTest::newRow("product before sum, right") << "4+2*3" << "n:4 n:2 n:3 o:* o:+";
    QTest::newRow("quotient and product in order") << "7/2*2" << "n:7 n:2 o:/ n:2 o:*";
    QTest::newRow("power before product") << "2*3^2" << "n:2 n:3 n:2 o:^ o:*";
    QTest::newRow("function after argument") << "EXP(C)" << "v:C o:EXP(";
    QTest::newRow("arc sine whole") << "ASIN(X)" << "v:X o:ASIN(";
    QTest::newRow("LOG10 not read as LOG") << "LOG10(X)" << "v:X o:LOG10(";
    QTest::newRow("nested functions") << "SQRT(ABS(C)*2)" << "v:C o:ABS( n:2 o:* o:SQRT(";
    QTest::newRow("no implicit product") << "K(C)" << "v:K v:C o:(";
    // A stray close is dropped when operators are still stacked but kept as "o:)" when the stack
    // is empty; an unclosed open is flushed at the end as "o:(".
    QTest::newRow("stray close after operators") << "A+B)" << "v:A v:B o:+";
    QTest::newRow("stray close on empty stack") << "A)" << "v:A o:)";
    QTest::newRow("unclosed open") << "(A+B" << "v:A v:B o:+ o:(";
    QTest::newRow("leading minus") << "-C" << "v:C s:-";
    QTest::newRow("leading plus") << "+C" << "v:C s:+";
    // A sign ranks with "^" and is right-associative. So -2^2 is -(2^2) = -4, 2^-1 keeps the sign
    // inside the exponent, and in -2*3 the sign applies to 2 before the product.
    QTest::newRow("sign below a power") << "-2^2" << "n:2 n:2 o:^ s:-";
    QTest::newRow("sign in an exponent") << "2^-1" << "n:2 n:1 s:- o:^";
    QTest::newRow("sign above a product") << "-2*3" << "n:2 s:- n:3 o:*";
    QTest::newRow("sign after an operator") << "A*-B+C" << "v:A v:B s:- o:* v:C o:+";
    QTest::newRow("sign after an open parenthesis") << "(-C)" << "v:C s:- o:(";
    QTest::newRow("sign in a function") << "EXP(-C)" << "v:C s:- o:EXP(";
    QTest::newRow("minus after a close parenthesis") << "(A)-B" << "v:A o:( v:B o:-";
    QTest::newRow("sign before a signed exponent") << "-1E-5" << "n:1E-5 s:-";
    QTest::newRow("signed exponent") << "1E-5*K" << "n:1E-5 v:K o:*";
    QTest::newRow("plus-signed exponent") << "2.5E+3+K" << "n:2.5E+3 v:K o:+";
    QTest::newRow("name ending in E before a sign") << "K1E-5" << "v:K1E n:5 o:-";
    QTest::newRow("dollar inside a name") << "A$B-C^$" << "v:A$B v:C v:$ o:^ o:-";
}

// Also checks what resolution writes into each token, so that evaluation finds codes and indices.
void tst_formulaparser::postfixOrder()
{
    QFETCH(QString, formula);
    QFETCH(QString, expected);

    formulaParser parser(formula);
    parser.parse();
    QCOMPARE(render(parser.postfix), expected);

    // Each token is checked against the parser's tables. A variable's value is its index in
    // variables, and a sign carries the priority of "^" with right associativity. Any other
    // operator carries the code, priority and associativity of the table row matching its text. A
    // number holds its parsed value.
    for (const formulaToken &token : qAsConst(parser.postfix)) {
        if (token.type == tokenVariable) {
            // The value is stored as a double, so it is converted to int before it is used as an
            // index.
            QCOMPARE(parser.variables.at(int(token.value)), token.text);
        } else if (isSign(token)) {
            QCOMPARE(token.value, token.text == QLatin1String("-") ? negationCode : plusSignCode);
            QCOMPARE(token.priority, parser.operatorPriorities.at(parser.operatorStrings.indexOf("^")));
            QVERIFY(!token.leftAssoc);
        } else if (token.type == tokenOperator) {
            // indexOf gives -1 for text not in the table, so an operator token whose text matches
            // no row fails here.
            const int row = parser.operatorStrings.indexOf(token.text);
            QVERIFY(row >= 0);
            QCOMPARE(token.value, parser.operatorCodes.at(row));
            QCOMPARE(token.priority, parser.operatorPriorities.at(row));
            QCOMPARE(token.leftAssoc, bool(parser.operatorLeftAssoc.at(row)));
            QCOMPARE(token.displayText, token.text);
        } else {
            QCOMPARE(token.type, int(tokenNumber));
            QCOMPARE(token.value, token.text.toDouble());
            // For example, "2.5E+3" must hold 2500 and display as "2500".
            QCOMPARE(token.displayText, QString::number(token.value, 'g', 6));
        }
    }
}

// Pieces between occurrences of the operator string become numbers when they read as one and
// unresolved tokens otherwise. Empty pieces give no token, so "+A++B+" yields four operators and
// only two names.
void tst_formulaparser::splitAtOneOperator_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("operatorString");
    QTest::addColumn<QString>("expected");

    QTest::newRow("between names") << "A+B" << "+" << "u:A o:+ u:B";
    QTest::newRow("empty pieces give no token") << "+A++B+" << "+" << "o:+ u:A o:+ o:+ u:B o:+";
    QTest::newRow("number piece") << "2.5+X" << "+" << "n:2.5 o:+ u:X";
    QTest::newRow("no occurrence, name") << "AB" << "+" << "u:AB";
    QTest::newRow("no occurrence, number") << "1E5" << "^" << "n:1E5";
    QTest::newRow("empty text") << "" << "+" << "";
    // Only the given string is cut, even when it is several characters long, so "2*" stays one
    // unresolved piece.
    QTest::newRow("function string") << "2*EXP(C)" << "EXP(" << "u:2* o:EXP( u:C)";
    QTest::newRow("dollar is not a marker") << "A$B" << "^" << "u:A$B";
    QTest::newRow("dollar next to the operator") << "$^$" << "^" << "u:$ o:^ u:$";
}

void tst_formulaparser::splitAtOneOperator()
{
    QFETCH(QString, text);
    QFETCH(QString, operatorString);
    QFETCH(QString, expected);

    formulaToken token;
    token.text = text;
    // The code passed in, 42, is what every operator piece must carry, together with the operator
    // string as its displayText.
    const QVector<formulaToken> pieces = splitTokenAtOperator(token, operatorString, tokenOperator, 42.0);
    QCOMPARE(render(pieces), expected);
    for (const formulaToken &piece : pieces) {
        if (piece.type == tokenOperator) {
            QCOMPARE(piece.value, 42.0);
            QCOMPARE(piece.displayText, operatorString);
        }
    }
}

void tst_formulaparser::constructionAndReparse()
{
    const formulaParser empty;
    // A default parser has no text, variables or postfix, yet its four operator tables each have
    // 20 rows; row 0 is a right-associative "^" and row 18 is "(" with code 100.
    QVERIFY(empty.text.isEmpty() && empty.variables.isEmpty() && empty.postfix.isEmpty());
    QCOMPARE(empty.operatorStrings.size(), 20);
    QCOMPARE(empty.operatorCodes.size(), 20);
    QCOMPARE(empty.operatorPriorities.size(), 20);
    QCOMPARE(empty.operatorLeftAssoc.size(), 20);
    QCOMPARE(empty.operatorStrings.at(0), QStringLiteral("^"));
    QCOMPARE(empty.operatorLeftAssoc.at(0), false);
    QCOMPARE(empty.operatorStrings.at(18), QStringLiteral("("));
    QCOMPARE(empty.operatorCodes.at(18), 100.0);

    // The constructor removes blanks and upper-cases, but leaves line feeds to the first parse.
    formulaParser parser(QStringLiteral("emax * c\n/ (ec50 + c)"));
    QCOMPARE(parser.text, QStringLiteral("EMAX*C\n/(EC50+C)"));
    QCOMPARE(parser.operatorCodes, empty.operatorCodes);
    QCOMPARE(parser.operatorPriorities, empty.operatorPriorities);
    parser.parse();
    QCOMPARE(parser.text, QStringLiteral("EMAX*C/(EC50+C)"));
    const QString first = render(parser.postfix);
    const QStringList variables = parser.variables;
    // A second parse of the same text must reproduce the postfix and variables, so parse rebuilds
    // both rather than appending to them.
    parser.parse();
    QCOMPARE(render(parser.postfix), first);
    QCOMPARE(parser.variables, variables);

    // A new text replaces the previous postfix list entirely.
    parser.text = QStringLiteral("k");
    // Text assigned directly skips the constructor, yet the lower-case "k" still yields the
    // variable K.
    parser.parse();
    QCOMPARE(render(parser.postfix), QStringLiteral("v:K"));
}

// An empty problem string means well formed. In these rows "at character n" counts from 1 in the
// text as typed, and appears only where the quoted text occurs more than once, as with the two "("
// of the second row.
void tst_formulaparser::wellFormedness_data()
{
    QTest::addColumn<QString>("formula");
    QTest::addColumn<QString>("problem");

    // Typos that compile into another model: an effect of 0 everywhere, a lost term, parentheses taken as written.
    QTest::newRow("operator for an operand") << "C*/EMAX" << "\"/\" has no left operand";
    QTest::newRow("open parenthesis not closed") << "(C/(EC50+C)*EMAX" << "\"(\" at character 1 has no \")\"";
    QTest::newRow("close parenthesis not opened") << "EMAX*C/(EC50+C))" << "\")\" at character 16 has no \"(\"";
    QTest::newRow("last term lost") << "EMAX*C+" << "\"+\" has no right operand";
    QTest::newRow("operator first") << "*C" << "\"*\" has no left operand";
    QTest::newRow("sign alone") << "C*-" << "\"-\" has no right operand";
    QTest::newRow("operator before a close") << "(A+)*B" << "\"+\" has no right operand";
    QTest::newRow("function without argument") << "exp()*C" << "\"exp(\" has no argument";
    QTest::newRow("empty parentheses") << "C*()" << "\"(\" has nothing inside";
    QTest::newRow("function not closed") << "EXP(C" << "\"EXP(\" has no \")\"";
    QTest::newRow("close on nothing") << "A)" << "\")\" has no \"(\"";
    QTest::newRow("name before a parenthesis") << "K(C)" << "\"K\" is followed by \"(\" without an operator";
    QTest::newRow("number before a function") << "2EXP(C)" << "\"2\" is followed by \"EXP(\" without an operator";
    QTest::newRow("operand after a close") << "(A)B" << "\")\" is followed by \"B\" without an operator";
    QTest::newRow("parentheses side by side") << "(A)(B)" << "\")\" at character 3 is followed by \"(\" without an operator";
    QTest::newRow("character outside") << "C%EMAX" << "\"%\" is not part of the formula language";
    QTest::newRow("dollar") << "A$B" << "\"$\" is not part of the formula language";
    QTest::newRow("repeated character") << "C,EC50,EMAX" << "\",\" at character 2 is not part of the formula language";
    // A control character is named by its code point instead of being quoted.
    QTest::newRow("form feed") << "K\f*C" << "the character U+000C is not part of the formula language";
    QTest::newRow("letter outside ASCII") << "C*\u00c4" << "\"\u00c4\" is not part of the formula language";
    // A character outside the 16-bit range must be quoted whole, not as its two UTF-16 halves.
    QTest::newRow("character beyond 16 bits")
        << QString("C*") + QString::fromUcs4(U"\U0001D6FC") << "\"" + QString::fromUcs4(U"\U0001D6FC")
                + "\" is not part of the formula language";
    QTest::newRow("empty") << "" << "it is empty";
    QTest::newRow("blanks and line breaks only") << " \n " << "it is empty";
    // Places count the text as typed, blanks and line breaks included.
    QTest::newRow("place after blanks") << "A + B +" << "\"+\" at character 7 has no right operand";
    QTest::newRow("place after a line break") << "A*\n*B" << "\"*\" at character 4 has no left operand";
    // Blanks are dropped when the formula is compiled: two operands typed apart would become one name.
    QTest::newRow("names side by side") << "EMAX C/(EC50+C)" << "\"EMAX\" is followed by \"C\" without an operator";
    QTest::newRow("names apart by a tab") << "EMAX\tC/(EC50+C)" << "\"EMAX\" is followed by \"C\" without an operator";
    QTest::newRow("names apart by a line") << "EMAX\r\nC/(EC50+C)"
                                           << "\"EMAX\" is followed by \"C\" without an operator";
    // Blank removal would turn "1 000" into the number 1000, so it is reported instead.
    QTest::newRow("numbers side by side") << "1 000*C" << "\"1\" is followed by \"000\" without an operator";
    QTest::newRow("blank in a function name") << "EX P(C)" << "\"EX\" is followed by \"P(\" without an operator";
    QTest::newRow("names side by side, twice") << "C*A B+A B"
                                               << "\"A\" at character 3 is followed by \"B\" without an operator";

    // Each of these must give an empty string; they include double signs, an overflowing literal
    // 1E999, and "EXP (C)", whose blank is accepted while the one in "EX P(C)" is not.
    const QStringList wellFormed = {
        "C", "(C)", "ic50*c/( IC50 + C )", "(C/(EC50+C))*EMAX", "Kon*C*(100-E)-Koff*E", "SLOPE*LOG(C)+BASE",
        "(1.0-C^Hill/(IC50^Hill+C^Hill))*100.0", "SQRT(ABS(C)*2)", "LOG10(X)+ASIN(Y)", "2^3^2", "8-4-2",
        "-C", "+C", "2*-C", "EXP(-C)", "-2^2", "2^-1", "A*-B+C", "(-C)", "--C", "A--B", "-1E-5", "1E-5*K",
        "2.5E+3+K", "K1E-5", "2C*C", "K_A*C", "1E999", "emax * c\n/ (ec50 + c)", "EMAX\t*\tC/(EC50\r+\rC)",
        "(C/(EC50+C))\r\n*EMAX", "EXP (C)"};
    for (const QString &formula : wellFormed)
        QTest::newRow(qPrintable("well formed: " + formula)) << formula << QString();
}

void tst_formulaparser::wellFormedness()
{
    QFETCH(QString, formula);
    QFETCH(QString, problem);

    // The check is static and takes the raw text, so no parser is built for it.
    QCOMPARE(formulaParser::wellFormednessProblem(formula), problem);
}

void tst_formulaparser::blanksCompileAway_data()
{
    QTest::addColumn<QString>("formula");
    QTest::newRow("spaces") << "EMAX * C / ( EC50 + C )";
    QTest::newRow("tabs") << "EMAX\t*\tC/(\tEC50+C)";
    QTest::newRow("carriage returns") << "EMAX\r*C\r/(EC50\r+C)";
    QTest::newRow("line ends of both kinds") << "EMAX*C\r\n/(EC50\n+C)\r";
}

// A formula laid out with blanks of any kind compiles, and so evaluates, as the same formula without them.
void tst_formulaparser::blanksCompileAway()
{
    QFETCH(QString, formula);

    formulaParser bare(QStringLiteral("EMAX*C/(EC50+C)"));
    bare.parse();
    formulaParser spaced(formula);
    spaced.parse();
    QCOMPARE(spaced.variables, bare.variables);
    QCOMPARE(render(spaced.postfix), render(bare.postfix));
    // The variables are Time, C, E, EMAX and EC50 in that order, so {0, 2, 0, 100, 2} gives
    // 100·2/(2+2) = 50.
    QCOMPARE(spaced.evaluate({0, 2, 0, 100, 2}), 50.0);
}

QTEST_APPLESS_MAIN(tst_formulaparser)
#include "tst_formulaparser.moc"
