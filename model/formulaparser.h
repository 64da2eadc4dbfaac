// User PD formulas: tokens, the infix-to-postfix parser and the postfix evaluator.
#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

class parameters;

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
};

QVector<formulaToken> splitTokenAtOperator(const formulaToken &token, const QString &operatorString,
                                           int tokenType, double code);
