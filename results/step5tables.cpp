// The step-5 result tables, written from design records; every cell is a fresh item of the default type.
#include "results/step5tables.h"

#include "design/designrecord.h"
#include "results/resultvalues.h"

#include <QColor>
#include <QFont>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace {

QString number(double v)
{
    // Six significant digits in the shortest form, so 1234567 shows as "1.23457e+06" and 0.5 as
    // "0.5".
    return QString::number(v, 'g', 6);
}

// A table owns only the items placed inside its rows and columns; outside them the item is not created at all.
QTableWidgetItem *setCell(QTableWidget *table, int row, int column, const QString &text)
{
    // Returns nullptr instead of creating an item past the last row or column, so any caller that
    // styles the item must check it first.
    if (row >= table->rowCount() || column >= table->columnCount())
        return nullptr;
    auto *item = new QTableWidgetItem(text);
    // The table takes ownership of the item and deletes whatever item sat in that cell before.
    table->setItem(row, column, item);
    return item;
}

// Entry k of `values`, when there is one.
void setNumberCell(QTableWidget *table, int row, int column, const QVector<double> &values, int k)
{
    // When `values` is shorter than the column count, the cell stays empty.
    if (k < values.size())
        setCell(table, row, column, number(values[k]));
}

// The parameter names of every record's set 0, each once, in order of first appearance.
QStringList summaryColumns(const QVector<designRecord> &records)
{
    QStringList names;
    for (const designRecord &record : records) {
        // A record without parameter sets adds no columns, and its row later gets no CVs.
        if (record.parameterSets.isEmpty())
            continue;
        for (const QString &name : flatNames(record.parameterSets[0]))
            if (!names.contains(name))
                names << name;
    }
    return names;
}

// The CV cells of one record: for every column, each parameter of set 0 with that name.
void fillRecordCvs(QTableWidget *table, int row, const designRecord &record, const experimentDesign &design,
                   const QStringList &columns)
{
    if (record.parameterSets.isEmpty())
        return;
    const parameters &guesses = record.parameterSets[0];
    const QVector<double> &errors = design.relativeErrors;
    // Starts from the font a fresh item carries, so the bold cells differ from the other cells
    // only in weight.
    QFont bold = QTableWidgetItem().font();
    bold.setWeight(QFont::Bold);
    const QColor grey(174, 173, 172, 255);
    const auto groups = guesses.groups();

    // Each column name is matched against every group, so a name that occurs in several groups
    // writes the same cell several times, and the last match wins.
    for (int c = 0; c < columns.size(); ++c) {
        int offset = 0;
        for (const parameterGroup *group : groups) {
            for (int k = 0; k < group->count; ++k) {
                if (group->names.value(k) != columns[c])
                    continue;
                // The errors are flattened across groups in order. With groups of 2 and 3
                // parameters, entry k = 1 of the second group reads errors[3].
                const int j = offset + k;
                // A design that is not yet evaluated has fewer errors than parameters, and those
                // cells stay empty.
                if (j >= errors.size())
                    continue;
                const double error = errors[j];
                QTableWidgetItem *item = setCell(table, row, c, cvPercentText(error, design.illConditioned));
                if (!item)
                    continue;
                if (group->interested.value(k)) {
                    item->setFont(bold);
                    // The check for a bad CV comes first, so an error of 0.35 turns yellow while a
                    // larger or non-finite one gets the bad colour.
                    if (isBadCv(error))
                        item->setBackground(QColor(badCvColour));
                    else if (std::fabs(error) > 0.3)
                        item->setBackground(QColor("yellow"));
                } else {
                    item->setForeground(grey);
                }
            }
            // The offset advances by the whole group, matched or not, so that j keeps pointing
            // into the flattened error list.
            offset += group->count;
        }
    }
}

} // namespace

void fillDesignSummaryTable(QTableWidget *table, const QVector<designRecord> &records)
{
    // clear() also drops the header items, so the labels must be set again below.
    table->clear();
    table->setRowCount(records.size());
    const QStringList columns = summaryColumns(records);
    // The three fixed columns follow the CV columns.
    table->setColumnCount(columns.size() + 3);

    QStringList labels;
    for (const QString &name : columns)
        labels << "CV%( " + name + " )";
    labels << "Num. of Obs." << "Num. of Dose" << "Total Amount of Compound used";
    table->setHorizontalHeaderLabels(labels);

    for (int i = 0; i < records.size(); ++i) {
        const designRecord &record = records[i];
        const experimentDesign design = displayedDesign(record.constraints.design);
        setSummaryRowLabel(table, i, record.name);

        const int doses = design.doseTimes.size();
        // When there are fewer amounts than dose times, only the amounts that exist are summed.
        // For example, 3 times with amounts {100, 100} give counted = 2 and a total of 200.
        const int counted = std::min(doses, design.doseAmounts.size());
        const double total = std::accumulate(design.doseAmounts.cbegin(), design.doseAmounts.cbegin() + counted, 0.0);
        // The index of the first fixed column, which is also one past the last CV column.
        const int last = columns.size();
        setCell(table, i, last, QString::number(design.observationTimes.size()));
        setCell(table, i, last + 1, QString::number(doses));
        setCell(table, i, last + 2, number(total));

        // Runs after the fixed cells; it writes only into columns 0 to last − 1.
        fillRecordCvs(table, i, record, design, columns);
    }
    // The default width cuts the longer labels, "Total Amount of Compound used" first.
    table->resizeColumnsToContents();
}

void setSummaryRowLabel(QTableWidget *table, int row, const QString &name)
{
    // Rows count from 0, so the first row reads "Design0: name".
    if (row < table->rowCount())
        table->setVerticalHeaderItem(row, new QTableWidgetItem(QString("Design%1: %2").arg(row).arg(name)));
}

void clearDesignTables(QTableWidget *fim, QTableWidget *cv, QTableWidget *dose, QTableWidget *observation)
{
    // clearContents() deletes the cell items but keeps the row and column counts and the header
    // items.
    for (QTableWidget *table : {fim, cv, dose, observation})
        table->clearContents();
}

void setParameterHeaders(QTableWidget *fim, QTableWidget *cv, const QStringList &names)
{
    const int n = names.size();
    fim->setColumnCount(n);
    // The FIM is square. The CV table's row count depends on the number of parameter sets and is
    // set when the tables are filled.
    fim->setRowCount(n);
    cv->setColumnCount(n);
    for (int i = 0; i < n; ++i) {
        fim->setHorizontalHeaderItem(i, new QTableWidgetItem(names[i]));
        fim->setVerticalHeaderItem(i, new QTableWidgetItem(names[i]));
        cv->setHorizontalHeaderItem(i, new QTableWidgetItem(names[i]));
    }
}

void fillCvAndFimTables(QTableWidget *cv, QTableWidget *fim, const experimentDesign &design, bool inverse)
{
    const QVector<QVector<double>> &sets = design.setRelativeErrors;
    const QVector<QVector<double>> &shown = inverse ? design.covariance : design.fim;
    // CV column j is filled in the same pass as FIM row j, so CV columns exist only as far as the
    // FIM has rows, and an empty FIM leaves the CV row count unchanged.
    for (int j = 0; j < design.fim.size(); ++j) {
        cv->setRowCount(sets.size());
        for (int s = 0; s < sets.size(); ++s) {
            // A set with fewer errors than the FIM has rows leaves the rest of its row empty.
            if (j >= sets[s].size())
                continue;
            QTableWidgetItem *item = setCell(cv, s, j, cvPercentText(sets[s][j], design.setIllConditioned.value(s)));
            // Only a CV that is no estimate stands out here; the summary colours the others by their size.
            if (item && !std::isfinite(sets[s][j]))
                item->setBackground(QColor(badCvColour));
        }
        // The displayed matrix, such as the covariance before it has been computed, may have fewer
        // rows than the FIM. Those rows stay empty.
        if (j >= shown.size())
            continue;
        // The column count comes from the FIM row, while the values come from `shown`.
        // setNumberCell skips any index that `shown[j]` lacks.
        for (int m = 0; m < design.fim[j].size(); ++m)
            setNumberCell(fim, j, m, shown[j], m);
    }
    // Large CVs, their marks and the matrix's exponents reach past the default width.
    cv->resizeColumnsToContents();
    fim->resizeColumnsToContents();
}

void fillScheduleTables(QTableWidget *dose, QTableWidget *observation, const experimentDesign &design, int route)
{
    const bool infusion = route == routeInfusion;
    dose->setColumnCount(design.doseAmounts.size());
    if (infusion) {
        dose->setRowCount(3);
        dose->setVerticalHeaderLabels({"Start Time of Infusion", "Infusion Duration", "Infusion Amount"});
    } else {
        dose->setRowCount(2);
        dose->setVerticalHeaderLabels({"Administration Time", "Administration Amount"});
    }
    for (int k = 0; k < design.doseAmounts.size(); ++k) {
        setNumberCell(dose, 0, k, design.doseTimes, k);
        if (infusion)
            setNumberCell(dose, 1, k, design.infusionDurations, k);
        // The amount goes in the last row: row 2 under infusion, otherwise row 1.
        setNumberCell(dose, infusion ? 2 : 1, k, design.doseAmounts, k);
    }

    observation->setRowCount(1);
    // One column per observation time in a single row, with no row label set.
    observation->setColumnCount(design.observationTimes.size());
    for (int k = 0; k < design.observationTimes.size(); ++k)
        setCell(observation, 0, k, number(design.observationTimes[k]));
    dose->resizeColumnsToContents();
    observation->resizeColumnsToContents();
}
