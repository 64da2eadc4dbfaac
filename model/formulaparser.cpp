// The formula language's tokenizer, variable list and infix-to-postfix conversion.
#include "model/formulaparser.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace {

const double plusCode = 3;
const double minusCode = 4;
const double openCode = 100;   // "(", also the lowest code of the one-operand tokens
const double closeCode = 101;  // ")"

// A sign stands on the operator stack with the priority and right associativity of "^": a following "^" leaves it
// there and a following "*" or "+" pops it, so it binds what follows more loosely than a power (-2^2 is -(2^2),
// 2^-1^2 is 2^-(1^2)) and more tightly than a product or a sum (-2*3+1 is ((-2)*3)+1).
const int signPriority = 4;

// Blanks separate the pieces of a formula as typed and are dropped before it is cut: a tab or a carriage return
// pasted from elsewhere reads like a space or a line feed.
bool isFormulaBlank(uint c)
{
    return c == ' ' || c == '\n' || c == '\t' || c == '\r';
}

// Table order, except that the arc functions come before "SIN(", "COS(" and "TAN(", which they contain.
const QStringList splitOrder = {"^", "*", "/", "+", "-", "EXP(", "LOG(", "LOG10(", "ABS(", "SIGN(", "SQRT(",
                                "ASIN(", "ACOS(", "ATAN(", "SIN(", "COS(", "TAN(", "LN(", "(", ")"};

// An unsigned decimal number: digits with an optional point, then an optional exponent whose sign is
// allowed for the joined "1E-5" form. Stricter than QString::toDouble, which also takes "INF", "NAN" and
// surrounding white space: those stay names here.
bool readsAsNumber(const QString &s)
{
    const int n = s.size();
    int i = 0;
    const auto skipDigits = [&] {
        const int start = i;
        while (i < n && s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('9'))
            ++i;
        return i - start;
    };
    int mantissaDigits = skipDigits();
    if (i < n && s[i] == QLatin1Char('.')) {
        ++i;
        mantissaDigits += skipDigits();
    }
    if (mantissaDigits == 0)
        return false;
    if (i < n && (s[i] == QLatin1Char('E') || s[i] == QLatin1Char('e'))) {
        ++i;
        if (i < n && (s[i] == QLatin1Char('+') || s[i] == QLatin1Char('-')))
            ++i;
        if (skipDigits() == 0)
            return false;
    }
    return i == n;
}

// Turns the token into a number token when its text reads as one; an overflowing exponent gives infinity.
void readNumber(formulaToken &token)
{
    if (!readsAsNumber(token.text))
        return;
    token.type = tokenNumber;
    token.value = token.text.toDouble();
    token.displayText = QString::number(token.value, 'g', 6);
}

formulaToken operandToken(const QString &text)
{
    formulaToken token;
    token.text = text;
    readNumber(token);
    return token;
}

// A signed exponent is cut at its sign like any "+" or "-": "1E-5" arrives as "1E", "-", "5".
// Joins such triples back into one number; "K1E-5" stays a name, a sign and a number.
void joinSignedExponents(QVector<formulaToken> &tokens)
{
    for (int k = 0; k + 2 < tokens.size(); ++k) {
        const formulaToken &sign = tokens.at(k + 1);
        if (tokens.at(k).type != tokenUnresolved || sign.type != tokenOperator
            || (sign.text != QLatin1String("+") && sign.text != QLatin1String("-"))
            || tokens.at(k + 2).type != tokenNumber)
            continue;
        const formulaToken joined = operandToken(tokens.at(k).text + sign.text + tokens.at(k + 2).text);
        if (joined.type != tokenNumber)
            continue;
        tokens[k] = joined;
        tokens.remove(k + 1, 2);
    }
}

bool sameSpelling(const QString &name, const QString &spelling)
{
    return name.compare(spelling, Qt::CaseInsensitive) == 0;
}

// Moves the group's variable to the front: the first spelling that some name matches wins, in the
// form the text uses; without a match the group's first spelling stands in.
void placeGroupFirst(QStringList &names, const QStringList &spellings)
{
    QString chosen = spellings.first();
    for (const QString &spelling : spellings) {
        const auto matches = [&spelling](const QString &name) { return sameSpelling(name, spelling); };
        const auto found = std::find_if(names.begin(), names.end(), matches);
        if (found == names.end())
            continue;
        chosen = *found;
        names.erase(std::remove_if(names.begin(), names.end(), matches), names.end());
        break;
    }
    names.prepend(chosen);
}

// Turns every "+" and "-" that has no operand before it (at the start, after "(", a function or another operator,
// but not after ")") into a sign.
void markSigns(QVector<formulaToken> &tokens)
{
    for (int k = 0; k < tokens.size(); ++k) {
        formulaToken &token = tokens[k];
        if (token.type != tokenOperator || (token.value != plusCode && token.value != minusCode))
            continue;
        const formulaToken *before = k > 0 ? &tokens.at(k - 1) : nullptr;
        if (before && (before->type != tokenOperator || before->value == closeCode))
            continue;
        token.value = token.value == minusCode ? negationCode : plusSignCode;
        token.priority = signPriority;
        token.leftAssoc = false;
    }
}

bool isSign(const formulaToken &token)
{
    return token.value == negationCode || token.value == plusSignCode;
}

// What a binary operator or ")" takes off the stack: binary operators and signs, never "(" or a function.
bool poppable(const formulaToken &token)
{
    return token.value < openCode || isSign(token);
}

// Shunting-yard with this language's rules: the "(" or function token goes to the output when its ")"
// arrives and acts there as a one-operand operator; a ")" that meets an empty stack is kept. A sign is pushed like
// a function, as it stands before its operand, and popped like a binary operator.
QVector<formulaToken> toPostfix(const QVector<formulaToken> &tokens)
{
    QVector<formulaToken> output;
    QVector<formulaToken> stack; // top at the back
    for (const formulaToken &token : tokens) {
        if (token.type != tokenOperator) {
            output.append(token);
        } else if (stack.isEmpty()) {
            stack.append(token);
        } else if (token.value == closeCode) {
            while (!stack.isEmpty() && poppable(stack.last()))
                output.append(stack.takeLast());
            if (!stack.isEmpty())
                output.append(stack.takeLast());
        } else if (token.value < openCode) {
            while (!stack.isEmpty() && poppable(stack.last())
                   && (stack.last().priority > token.priority
                       || (stack.last().priority == token.priority && stack.last().leftAssoc)))
                output.append(stack.takeLast());
            stack.append(token);
        } else {
            stack.append(token);
        }
    }
    while (!stack.isEmpty())
        output.append(stack.takeLast());
    return output;
}

// The characters of the operator strings other than the function names' letters.
bool isOperatorCharacter(uint c)
{
    return c == '^' || c == '*' || c == '/' || c == '+' || c == '-' || c == '(' || c == ')';
}

// The characters a formula may hold: those of names, numbers and operator strings, and the blanks that the
// language ignores. Any other would silently become part of a name.
bool inLanguage(uint c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
           || isFormulaBlank(c) || isOperatorCharacter(c);
}

QString quoted(const QString &s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// The first character outside the language, described; empty when there is none.
QString foreignCharacter(const QString &typed)
{
    for (int i = 0; i < typed.size(); ++i) {
        const bool pair = typed.at(i).isHighSurrogate() && i + 1 < typed.size() && typed.at(i + 1).isLowSurrogate();
        const uint code = pair ? QChar::surrogateToUcs4(typed.at(i), typed.at(i + 1)) : typed.at(i).unicode();
        if (inLanguage(code))
            continue;
        const QString glyph = typed.mid(i, pair ? 2 : 1);
        // A tab or another invisible character could not be told from a quote of nothing.
        QString what = QChar::isPrint(code) && !QChar::isSpace(code)
                ? quoted(glyph)
                : QStringLiteral("the character U+%1").arg(QString::number(code, 16).toUpper().rightJustified(4, '0'));
        if (typed.count(glyph) > 1)
            what += QStringLiteral(" at character %1").arg(i + 1);
        return what + QStringLiteral(" is not part of the formula language");
    }
    return QString();
}

// Blanks are dropped before the text is cut, so that two operands typed side by side ("EMAX C") would read as one
// name: cuts a token again wherever the typed text has a blank between two characters that are not operators.
// `typedAt` gives the typed place of each character of the normalised text.
void cutAtInnerBlanks(QVector<formulaToken> &tokens, const QVector<int> &typedAt)
{
    QVector<formulaToken> cut;
    int start = 0;
    for (const formulaToken &token : qAsConst(tokens)) {
        const QString &text = token.text;
        int piece = 0;
        for (int i = 1; i < text.size(); ++i) {
            const bool blankBefore = typedAt.at(start + i) - typedAt.at(start + i - 1) > 1;
            if (blankBefore && !isOperatorCharacter(text.at(i - 1).unicode())
                && !isOperatorCharacter(text.at(i).unicode())) {
                cut.append(operandToken(text.mid(piece, i - piece)));
                piece = i;
            }
        }
        // The last piece keeps the token's role: the "(" of a function ends it.
        formulaToken last = piece > 0 && token.type != tokenOperator ? operandToken(text.mid(piece)) : token;
        last.text = text.mid(piece);
        cut.append(last);
        start += text.size();
    }
    tokens = cut;
}

enum class tokenRole { operand, binary, sign, open, close };

tokenRole roleOf(const formulaToken &token)
{
    if (token.type != tokenOperator)
        return tokenRole::operand;
    if (isSign(token))
        return tokenRole::sign;
    if (token.value == closeCode)
        return tokenRole::close;
    return token.value >= openCode ? tokenRole::open : tokenRole::binary;
}

// An operand must come next: at the start and after an operator, a sign, a "(" or a function.
bool operandDue(const QVector<formulaToken> &tokens, int k)
{
    if (k == 0)
        return true;
    const tokenRole before = roleOf(tokens.at(k - 1));
    return before != tokenRole::operand && before != tokenRole::close;
}

} // namespace

formulaToken::formulaToken()
    : type(tokenUnresolved), value(0.0), priority(0), leftAssoc(true)
{
}

formulaParser::formulaParser()
    : formulaParser(QString())
{
}

formulaParser::formulaParser(const QString &formulaText)
    : text(formulaText.toUpper().remove(QLatin1Char(' '))),
      operatorStrings({"^", "*", "/", "+", "-", "EXP(", "LOG(", "LOG10(", "ABS(", "SIGN(", "SQRT(", "SIN(",
                       "COS(", "TAN(", "ASIN(", "ACOS(", "ATAN(", "LN(", "(", ")"}),
      operatorCodes({0, 1, 2, 3, 4, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 100, 101}),
      operatorPriorities({4, 3, 3, 2, 2, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100,
                          100}),
      operatorLeftAssoc({false, true, true, true, true, true, true, true, true, true, true, true, true, true, true,
                         true, true, true, true, true})
{
}

void formulaParser::normalise()
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text.toUpper()) {
        if (!isFormulaBlank(c.unicode()))
            kept += c;
    }
    text = kept;
}

QVector<formulaToken> splitTokenAtOperator(const formulaToken &token, const QString &operatorString,
                                           int tokenType, double code)
{
    QVector<formulaToken> split;
    const QString &text = token.text;
    if (text.isEmpty())
        return split;
    // Cut by positions, with no marker character, so that any character a user types stays in its name.
    int start = 0;
    for (int at = operatorString.isEmpty() ? -1 : text.indexOf(operatorString); at >= 0;
         at = text.indexOf(operatorString, start)) {
        if (at > start)
            split.append(operandToken(text.mid(start, at - start)));
        formulaToken op;
        op.type = tokenType;
        op.value = code;
        op.text = operatorString;
        op.displayText = operatorString;
        split.append(op);
        start = at + operatorString.size();
    }
    if (start == 0) {
        formulaToken whole = token;
        readNumber(whole);
        split.append(whole);
    } else if (start < text.size()) {
        split.append(operandToken(text.mid(start)));
    }
    return split;
}

QVector<formulaToken> formulaParser::splitText() const
{
    formulaToken whole;
    whole.text = text;
    QVector<formulaToken> tokens{whole};
    for (const QString &operatorString : splitOrder) {
        const int row = operatorStrings.indexOf(operatorString);
        if (row < 0)
            continue;
        // Only names are cut: numbers hold no operator, and a function token must keep its "(".
        QVector<formulaToken> next;
        for (const formulaToken &token : qAsConst(tokens)) {
            if (token.type == tokenUnresolved)
                next += splitTokenAtOperator(token, operatorString, tokenOperator, operatorCodes.at(row));
            else
                next.append(token);
        }
        tokens = next;
    }
    joinSignedExponents(tokens);
    return tokens;
}

QStringList formulaParser::parameterNames()
{
    return variableNames().mid(3);
}

QStringList formulaParser::variableNames()
{
    normalise();
    // A set keeps the scan linear in the number of names: a formula from a file may hold very many.
    QStringList names;
    QSet<QString> seen;
    for (const formulaToken &token : splitText()) {
        if (token.type == tokenUnresolved && !seen.contains(token.text)) {
            seen.insert(token.text);
            names.append(token.text);
        }
    }
    // Effect first and time last, so that the list starts with time, concentration, effect.
    static const QStringList effectSpellings = {"E"};
    static const QStringList concentrationSpellings = {"C", "c", "Ce", "ce", "CE", "cE", "Cp", "cp", "cP", "CP",
                                                       "Concentration", "concentration"};
    static const QStringList timeSpellings = {"Time", "TIME", "t", "T", "time"};
    placeGroupFirst(names, effectSpellings);
    placeGroupFirst(names, concentrationSpellings);
    placeGroupFirst(names, timeSpellings);
    variables = names;
    return variables;
}

void formulaParser::parse()
{
    variableNames();
    // A name spelled once in the list stands at one index; the first spelling of a name wins as indexOf would.
    QHash<QString, int> indexOf;
    for (int i = variables.size() - 1; i >= 0; --i)
        indexOf.insert(variables[i], i);
    QVector<formulaToken> tokens = splitText();
    for (formulaToken &token : tokens) {
        if (token.type == tokenUnresolved) {
            const int index = indexOf.value(token.text, -1);
            if (index >= 0) {
                token.type = tokenVariable;
                token.value = index;
            }
        } else if (token.type == tokenOperator) {
            const int row = operatorCodes.indexOf(token.value);
            if (row >= 0) {
                token.priority = operatorPriorities.at(row);
                token.leftAssoc = operatorLeftAssoc.at(row);
                token.displayText = operatorStrings.at(row);
            }
        }
    }
    markSigns(tokens);
    postfix = toPostfix(tokens);
}

QString formulaParser::wellFormednessProblem(const QString &formulaText)
{
    const QString foreign = foreignCharacter(formulaText);
    if (!foreign.isEmpty())
        return foreign;

    formulaParser parser(formulaText);
    parser.normalise();
    QVector<formulaToken> tokens = parser.splitText();
    markSigns(tokens);
    if (tokens.isEmpty())
        return QStringLiteral("it is empty");

    // The tokens' texts, one after the other, are the normalised text: the typed one without blanks, upper-cased
    // character by character, which for the characters left here keeps every position.
    QVector<int> typedAt;
    for (int i = 0; i < formulaText.size(); ++i) {
        if (!isFormulaBlank(formulaText.at(i).unicode()))
            typedAt.append(i);
    }
    cutAtInnerBlanks(tokens, typedAt);
    QVector<int> startOf(tokens.size() + 1, 0);
    for (int k = 0; k < tokens.size(); ++k)
        startOf[k + 1] = startOf[k] + tokens.at(k).text.size();
    // A token quoted as typed, with its place when its text occurs more than once.
    const auto typed = [&](int k) {
        const int first = typedAt.at(startOf[k]);
        return quoted(formulaText.mid(first, typedAt.at(startOf[k + 1] - 1) - first + 1));
    };
    const auto describe = [&](int k) {
        const auto sameText = [&](const formulaToken &t) { return t.text == tokens.at(k).text; };
        if (std::count_if(tokens.cbegin(), tokens.cend(), sameText) < 2)
            return typed(k);
        return typed(k) + QStringLiteral(" at character %1").arg(typedAt.at(startOf[k]) + 1);
    };

    QVector<int> unclosed;
    for (int k = 0; k < tokens.size(); ++k) {
        switch (roleOf(tokens.at(k))) {
        case tokenRole::operand:
        case tokenRole::open:
            if (!operandDue(tokens, k))
                return describe(k - 1) + QStringLiteral(" is followed by ") + typed(k)
                        + QStringLiteral(" without an operator");
            if (roleOf(tokens.at(k)) == tokenRole::open)
                unclosed.append(k);
            break;
        case tokenRole::binary:
            if (operandDue(tokens, k))
                return describe(k) + QStringLiteral(" has no left operand");
            break;
        case tokenRole::sign:
            break;
        case tokenRole::close:
            if (k > 0 && roleOf(tokens.at(k - 1)) == tokenRole::open)
                return describe(k - 1) + (tokens.at(k - 1).value == openCode ? QStringLiteral(" has nothing inside")
                                                                              : QStringLiteral(" has no argument"));
            if (k > 0 && operandDue(tokens, k))
                return describe(k - 1) + QStringLiteral(" has no right operand");
            if (unclosed.isEmpty())
                return describe(k) + QStringLiteral(" has no \"(\"");
            unclosed.removeLast();
            break;
        }
    }
    const tokenRole last = roleOf(tokens.last());
    if (last == tokenRole::binary || last == tokenRole::sign)
        return describe(tokens.size() - 1) + QStringLiteral(" has no right operand");
    if (!unclosed.isEmpty())
        return describe(unclosed.first()) + QStringLiteral(" has no \")\"");
    return QString();
}
