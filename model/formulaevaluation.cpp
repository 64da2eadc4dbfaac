// Evaluation of compiled formulas: the postfix evaluator and the operators it applies.
#include "model/formulaparser.h"

#include "model/decimallog.h"
#include "model/enginelog.h"
#include "model/model.h"

#include <QVarLengthArray>

#include <cmath>
#include <limits>

namespace {

// The operator code as an int, or -1 when it is no integer code at all (a damaged token).
int codeOf(double value)
{
    const bool integral = value >= 0 && value <= std::numeric_limits<int>::max() && value == std::floor(value);
    return integral ? static_cast<int>(value) : -1;
}

double variableValue(const formulaToken &token, const formulaValues &values)
{
    // Compared as doubles, so that a damaged index (negative, huge, NaN) is simply missing.
    const double k = token.value;
    if (k >= 0 && k < values.headCount)
        return values.head[static_cast<int>(k)];
    if (k >= values.headCount && k < values.headCount + values.tailCount)
        return values.tail[static_cast<int>(k) - values.headCount];
    qCDebug(engineLog, "not enough variable values");
    return 0.0;
}

double operandValue(const formulaToken &token, const formulaValues &values)
{
    return token.type == tokenVariable ? variableValue(token, values) : token.value;
}

bool isOperand(const formulaToken &token)
{
    return token.type != tokenOperator && token.type != tokenError;
}

// The value of a formula that has come down to one token. A lone operator ("+", "(", "EXP(") is a
// malformed formula and gives 0, like the other malformed forms, not its operator code.
double finalValue(const formulaToken &token, const formulaValues &values)
{
    return isOperand(token) ? operandValue(token, values) : 0.0;
}

// The evaluation needs only a token's type and value; leaving its texts empty spares the string
// reference counting on every token passed over.
formulaToken workingCopy(const formulaToken &token)
{
    formulaToken copy;
    copy.type = token.type;
    copy.value = token.value;
    return copy;
}

formulaValues wholeVector(const QVector<double> &values)
{
    return {values.constData(), values.size(), nullptr, 0};
}

} // namespace

void formulaToken::applyUnary(const formulaToken &operand, const QVector<double> &values)
{
    applyUnary(operand, wholeVector(values));
}

void formulaToken::applyBinary(const formulaToken &left, const formulaToken &right, const QVector<double> &values)
{
    applyBinary(left, right, wholeVector(values));
}

void formulaToken::applyUnary(const formulaToken &operand, const formulaValues &values)
{
    if (type != tokenOperator || value < 100 || value == 101) {
        qCDebug(engineLog, "This token is not an operator");
        type = tokenError;
        return;
    }
    if (!isOperand(operand)) {
        qCDebug(engineLog, "Cannot operate on operator");
        type = tokenError;
        return;
    }
    const double x = operandValue(operand, values);
    double result = 0.0;
    switch (codeOf(value)) {
    case 100: result = x; break;
    case 102: result = std::exp(x); break;
    case 103: result = std::log(x); break;
    case 104: result = decimalLog(x); break;
    case 105: result = x < 0 ? -x : x; break;
    case 106: result = x < 0 ? -1.0 : 1.0; break;
    case 107: result = std::pow(x, 0.5); break;
    case 108: result = std::sin(x); break;
    case 109: result = std::cos(x); break;
    case 110: result = std::tan(x); break;
    case 111: result = std::asin(x); break;
    case 112: result = std::acos(x); break;
    case 113: result = std::atan(x); break;
    case 114: result = std::log(x); break;
    case int(negationCode): result = -x; break;
    case int(plusSignCode): result = x; break;
    default: break;
    }
    type = tokenNumber;
    value = result;
}

void formulaToken::applyBinary(const formulaToken &left, const formulaToken &right, const formulaValues &values)
{
    if (type != tokenOperator || value > 100) {
        qCDebug(engineLog, "This token is not an operator");
        type = tokenError;
        return;
    }
    if (!isOperand(left) || !isOperand(right)) {
        qCDebug(engineLog, "Cannot operate on operator");
        type = tokenError;
        return;
    }
    const double y = operandValue(right, values);
    const double x = operandValue(left, values);
    double result = 0.0;
    switch (codeOf(value)) {
    case 0: result = std::pow(x, y); break;
    case 1: result = x * y; break;
    case 2: result = x / y; break;
    case 3: result = x + y; break;
    case 4: result = x - y; break;
    default: break;
    }
    type = tokenNumber;
    value = result;
}

double formulaParser::evaluate(const QVector<double> &values) const
{
    return evaluateValues(wholeVector(values));
}

double formulaParser::evaluateModel(double t, double C, const QVector<double> &E, const parameters &p) const
{
    const double head[] = {t, C, E.at(0)};
    return evaluateValues({head, 3, p.pd.values.constData(), p.pd.values.size()});
}

double formulaParser::evaluateModelCopy(double t, double C, const parameters &p) const
{
    const double head[] = {t, C, 0.0};
    return evaluateValues({head, 3, p.pd.values.constData(), p.pd.values.size()});
}

// The working list of the evaluation is `done` (the tokens before the scan position, operands and results)
// followed by the postfix tokens from `next` on, which are still unchanged. An operator takes its operands
// from the end of `done` and replaces them with its result, so nothing is copied but the tokens passed over.
double formulaParser::evaluateValues(const formulaValues &values) const
{
    if (postfix.isEmpty()) {
        qCDebug(engineLog, "the parser tree does not exist");
        return 0.0;
    }
    const int count = postfix.size();
    QVarLengthArray<formulaToken, 16> done;
    int next = 0;
    for (;;) {
        if (done.size() + count - next == 1)
            return finalValue(done.isEmpty() ? postfix.at(next) : done.first(), values);
        if (next == count)
            return 0.0; // operands left over with no operator after them
        // Pass over operands up to the next operator; when there is none, the last token stands in for one.
        while (next < count - 1 && postfix.at(next).type != tokenOperator)
            done.append(workingCopy(postfix.at(next++)));
        formulaToken op = workingCopy(postfix.at(next++));
        if (!done.isEmpty() && op.value >= 100) {
            op.applyUnary(done.last(), values);
            done.last() = std::move(op);
        } else if (done.size() <= 1) {
            return 0.0; // a binary operator with fewer than two operands before it
        } else {
            op.applyBinary(done.at(done.size() - 2), done.last(), values);
            done.removeLast();
            done.last() = std::move(op);
        }
    }
}
