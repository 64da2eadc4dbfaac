// User PD formulas: tokens, the infix-to-postfix parser and the postfix evaluator.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class parameters;

// The values of a formula's variables: one sequence read through two arrays, head then tail, so that the
// model's [t, C, E, PD values...] is evaluated without building a vector per call.
struct formulaValues
{
    const double *head;
    int headCount;
    const double *tail;
    int tailCount;
};

// Codes of the signs, the one-operand "-" and "+": a "+" or "-" with no operand before it (at the start, after "(",
// a function or another operator) negates, or keeps, what follows. They are roles of "+" and "-", not rows of the
// operator table.
constexpr double negationCode = 115;
constexpr double plusSignCode = 116;

enum formulaTokenType {
    tokenError = -2,
    tokenUnresolved = -1,
    tokenNumber = 0,
    tokenVariable = 1,
    tokenOperator = 2
};

class formulaToken
{
public:
    formulaToken();

    // Operator tokens become their own result (a number, or an error token when the operation fails).
    void applyUnary(const formulaToken &operand, const QVector<double> &values);
    void applyBinary(const formulaToken &left, const formulaToken &right, const QVector<double> &values);
    void applyUnary(const formulaToken &operand, const formulaValues &values);
    void applyBinary(const formulaToken &left, const formulaToken &right, const formulaValues &values);

    int type;
    double value;
    int priority;
    QString text;
    bool leftAssoc;
    QString displayText;
};

class formulaParser
{
public:
    formulaParser();
    explicit formulaParser(const QString &formulaText);

    // Upper-cases the text and drops blanks (spaces, tabs, line feeds and carriage returns), then lists its
    // identifiers in order of first appearance with time, concentration and effect moved to the front; stores the
    // list in `variables`.
    QStringList variableNames();
    // variableNames without time, concentration and effect: the PD parameters that the formula names.
    QStringList parameterNames();
    // variableNames, then the postfix list: identifiers become variable tokens indexing `variables`.
    void parse();

    // What keeps a typed text from being a well-formed formula, in words that quote the token at fault and, where its
    // text occurs more than once, its place (characters as typed, counted from 1): a character outside the language,
    // a binary operator without both operands (a "+" or "-" with nothing before it is a sign), a function or "(" with
    // nothing inside or without its ")", a ")" without "(", two operands with no operator between them (a blank
    // between two names or numbers parts them, although the compiled formula drops it), or no text at all. Empty
    // when the text is well formed. Parsing never refuses a text; the callers decide what to do with it.
    static QString wellFormednessProblem(const QString &formulaText);

    // The postfix list evaluated with values[k] for variable k; a malformed formula gives 0.
    double evaluate(const QVector<double> &values) const;
    // Values [t, C, E[0], PD group values...].
    double evaluateModel(double t, double C, const QVector<double> &E, const parameters &p) const;
    // evaluateModel with E = [0], for a PD baseline before any effect exists.
    double evaluateModelCopy(double t, double C, const parameters &p) const;

    QString text;
    QStringList variables;
    QVector<formulaToken> postfix;
    QStringList operatorStrings;
    QVector<double> operatorCodes;
    QVector<int> operatorPriorities;
    QVector<bool> operatorLeftAssoc;

private:
    void normalise();
    // The text cut into operand and operator tokens, in text order, before resolution.
    QVector<formulaToken> splitText() const;
    double evaluateValues(const formulaValues &values) const;
};

// The token's text cut at every occurrence of operatorString: operand tokens (numbers where they read as one)
// and operator tokens of tokenType and code, in text order; a text without it stays one token, an empty one
// gives none.
QVector<formulaToken> splitTokenAtOperator(const formulaToken &token, const QString &operatorString,
                                           int tokenType, double code);
