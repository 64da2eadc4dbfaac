// Filling of the step-5 result tables: the summary of all designs, and one design's schedule, CVs and FIM.
#pragma once

#include <QStringList>
#include <QVector>

class QTableWidget;
class designRecord;
class experimentDesign;

// One row per record, one CV column per parameter name met in any record (first occurrence first), then the
// numbers of observations and doses and the total amount. CVs of parameters of interest are bold, on pink above
// 50 % or when infinite or NaN, and on yellow above 30 %; the others are grey. A mark " (?)" follows the CVs of an
// ill-conditioned design and every CV that is no estimate. A record that was not evaluated has no CVs.
void fillDesignSummaryTable(QTableWidget *table, const QVector<designRecord> &records);

// The label of row `row`, when the summary has that row: "Design", the index, ": " and the design's name.
void setSummaryRowLabel(QTableWidget *table, int row, const QString &name);

// Empties the cells of the FIM and CV tables and both schedule tables, keeping the CV table's row labels.
void clearDesignTables(QTableWidget *fim, QTableWidget *cv, QTableWidget *dose, QTableWidget *observation);

// Sizes the FIM table to n × n and the CV table to n columns, headed by the parameter names.
void setParameterHeaders(QTableWidget *fim, QTableWidget *cv, const QStringList &names);

// One CV row per parameter set and the rows of the FIM, or of its inverse when `inverse` is set. A CV that is no
// estimate (infinite or NaN) is marked " (?)" on pink, as in the summary. Every column widens to its longest text.
void fillCvAndFimTables(QTableWidget *cv, QTableWidget *fim, const experimentDesign &design, bool inverse);

// The dosing scheme (three rows under the infusion route, else two) and the observation times, in columns as wide
// as their texts.
void fillScheduleTables(QTableWidget *dose, QTableWidget *observation, const experimentDesign &design, int route);
