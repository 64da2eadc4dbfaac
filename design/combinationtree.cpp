// Construction of the combination tree and the small records.
#include "design/combinationtree.h"

#include <utility>

combinationTree::combinationTree(QVector<double> values)
    : values(std::move(values))
{
}

combinationTree::combinationTree(QVector<QVector<double>> levels)
{
    Q_ASSERT(!levels.isEmpty());
    values = levels.first();
    // Passes every level, the first included, so the root and its children both hold levels[0]:
    // levels (A, B) with two values in A give the root A, two children A and four leaves B.
    addLevels(std::move(levels));
}

QVector<QVector<double>> combinationTree::addLevels(QVector<QVector<double>> levels)
{
    Q_ASSERT(!levels.isEmpty());
    // Each child starts as a copy of one childless node; a single vector in levels leaves them as
    // leaves.
    children = QVector<combinationTree>(values.size(), combinationTree(levels.first()));
    levels.removeFirst();
    if (!levels.isEmpty()) {
        // Each child takes its own copy of the remaining levels.
        for (combinationTree &child : children)
            child.addLevels(levels);
    }
    return levels;
}

indexMask::indexMask(int firstIndex, QVector<bool> mask, int secondIndex)
    : firstIndex(firstIndex), mask(std::move(mask)), secondIndex(secondIndex)
{
}

vectorPair::vectorPair() = default;

mixedRecord::mixedRecord(int firstInt, int secondInt, double firstDouble, double secondDouble, int thirdInt)
    : firstInt(firstInt), secondInt(secondInt), firstDouble(firstDouble), secondDouble(secondDouble),
      thirdInt(thirdInt)
{
}
