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

    QStringList variableNames();
    void parse();

    double evaluate(const QVector<double> &values) const;
    // Values [t, C, E[0], PD group values...].
    double evaluateModel(double t, double C, const QVector<double> &E, const parameters &p) const;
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

QVector<formulaToken> splitTokenAtOperator(const formulaToken &token, const QString &operatorString,
                                           int tokenType, double code);
