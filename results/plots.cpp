// PK/PD curves, bands, markers and the parameter scatter, drawn with QCustomPlot 2.1.
#include "results/plots.h"

#include "design/residualsd.h"
#include "model/experimentdesign.h"
#include "model/odeintegration.h"

#include <qcustomplot.h>

#include <QSet>

#include <algorithm>
#include <cmath>

namespace {

QPen penOf(const QColor &colour, int width)
{
    QPen pen(colour);
    pen.setWidth(width);
    return pen;
}

QCPGraph *addGraph(QCustomPlot *plot, const QVector<double> &x, const QVector<double> &y, const QPen &pen)
{
    QCPGraph *graph = plot->addGraph();
    graph->setData(x, y);
    graph->setPen(pen);
    return graph;
}

// The curve, then its lower and upper band edges with the band filled between them.
void addBandGraphs(QCustomPlot *plot, const QVector<double> &times, const QVector<double> &y, double proportionalSd,
                   double additiveSd, const QColor &colour, const QColor &bandColour)
{
    QVector<double> lower(y.size());
    QVector<double> upper(y.size());
    for (int j = 0; j < y.size(); ++j) {
        lower[j] = y[j] - residualSdAt(proportionalSd, additiveSd, y[j]);
        upper[j] = y[j] + residualSdAt(proportionalSd, additiveSd, y[j]);
    }
    addGraph(plot, times, y, penOf(colour, 2));
    QCPGraph *lowerEdge = addGraph(plot, times, lower, penOf(bandColour, 1));
    QCPGraph *upperEdge = addGraph(plot, times, upper, penOf(bandColour, 1));
    upperEdge->setBrush(QBrush(bandColour));
    upperEdge->setChannelFillGraph(lowerEdge);
}

// A logarithmic axis shows positive values only.
bool drawable(const QCPAxis *axis, double value)
{
    return axis->scaleType() != QCPAxis::stLogarithmic || value > 0.0;
}

// The values of the curves on a plot that its value axis can show: the graphs of a channel fill are band edges and
// graphs without lines are markers, and neither counts.
valueSpan drawnCurveSpan(const QCustomPlot *plot)
{
    QSet<const QCPGraph *> bandEdges;
    for (int i = 0; i < plot->graphCount(); ++i) {
        if (const QCPGraph *lower = plot->graph(i)->channelFillGraph())
            bandEdges << plot->graph(i) << lower;
    }
    valueSpan span;
    for (int i = 0; i < plot->graphCount(); ++i) {
        const QCPGraph *graph = plot->graph(i);
        if (bandEdges.contains(graph) || graph->lineStyle() == QCPGraph::lsNone)
            continue;
        for (const QCPGraphData &point : *graph->data())
            if (drawable(plot->yAxis, point.value))
                span.include(point.value);
    }
    return span;
}

// Markers (the graphs without lines) a fortieth of the curves' span below the lowest curve, the span taken on the
// value axis's scale so that a logarithmic axis shows them too.
void placeMarkers(QCustomPlot *plot)
{
    const valueSpan span = drawnCurveSpan(plot);
    if (span.isEmpty())
        return;
    const double height = plot->yAxis->scaleType() == QCPAxis::stLogarithmic
            ? span.lower / std::pow(span.upper / span.lower, 1.0 / 40.0)
            : span.lower - (span.upper - span.lower) / 40.0;
    for (int i = 0; i < plot->graphCount(); ++i) {
        QCPGraph *graph = plot->graph(i);
        if (graph->lineStyle() != QCPGraph::lsNone)
            continue;
        for (auto point = graph->data()->begin(); point != graph->data()->end(); ++point)
            point->value = height;
    }
}

void addMarkerGraph(QCustomPlot *plot, const QVector<double> &times)
{
    QCPGraph *markers = addGraph(plot, times, QVector<double>(times.size(), 0.0), penOf(QColor(255, 0, 0), 1));
    markers->setLineStyle(QCPGraph::lsNone);
    markers->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 4));
    placeMarkers(plot);
}

// Everything drawn along `axis` that it can show: the keys of the graphs it is the key axis of and the values of
// those it is the value axis of, band edges and markers included.
valueSpan drawnSpan(const QCustomPlot *plot, const QCPAxis *axis)
{
    valueSpan span;
    for (int i = 0; i < plot->graphCount(); ++i) {
        const QCPGraph *graph = plot->graph(i);
        const bool keys = graph->keyAxis() == axis;
        if (!keys && graph->valueAxis() != axis)
            continue;
        for (const QCPGraphData &point : *graph->data()) {
            const double v = keys ? point.key : point.value;
            if (drawable(axis, v))
                span.include(v);
        }
    }
    return span;
}

// The axis spans all that is drawn along it, with the margin of setRangeWithMargin.
void fitRange(QCustomPlot *plot, QCPAxis *axis)
{
    setRangeWithMargin(axis, drawnSpan(plot, axis));
}

// The font scaled down, when need be, so that `text` written in it is at most `room` long (px). Hinting makes the
// length follow the size in steps rather than in proportion, so the size is cut again until the text fits.
QFont fittedFont(QFont font, const QString &text, double room)
{
    for (int attempt = 0; attempt < 10 && room > 0.0 && font.pointSizeF() > 1.0; ++attempt) {
        const double length = QFontMetricsF(font).horizontalAdvance(text);
        if (length <= room)
            break;
        font.setPointSizeF(font.pointSizeF() * std::min(room / length, 0.97));
    }
    return font;
}

// The double nearest mantissa · 10^exponent; dividing by 10^-exponent below 1 gives 0.1 and 0.3 exactly as typed.
double atDecade(double mantissa, int exponent)
{
    return exponent >= 0 ? mantissa * std::pow(10.0, exponent) : mantissa / std::pow(10.0, -exponent);
}

// Relative slack (and its log10) that lets a range ending on a round value keep the tick there.
constexpr double tickSlack = 1e-9;
constexpr double tickSlackLog10 = 4.3e-10;

// The round mantissas of a decade's sparser labellings: 1-10, 1-3-10, 1-2-5-10, 1-2-3-5-10.
const QVector<QVector<double>> roundMantissas = {{1}, {1, 3}, {1, 2, 5}, {1, 2, 3, 5}};
// Past them, every 1/d of each decade's power for d = 1, 2, 5, 10, 20, 50, ..., up to this many levels in all: the
// last, d = 5·10^11, is finer than any zoom a user makes, and n/d stays exact in a double.
constexpr int tickLevels = 40;
constexpr double divisorSteps[] = {1, 2, 5};

// The ticks of one labelling from lower to upper (> 0): for level < 4 the round mantissas of that level, from then
// on the mantissas n/d, d as above, of every decade in the range.
QVector<double> levelTicks(double lower, double upper, int level)
{
    QVector<double> ticks;
    const auto inRange = [lower, upper](double v) {
        return v >= lower * (1.0 - tickSlack) && v <= upper * (1.0 + tickSlack);
    };
    const int first = int(std::floor(std::log10(lower) + tickSlackLog10));
    const int last = int(std::floor(std::log10(upper) + tickSlackLog10));
    if (level < roundMantissas.size()) {
        for (int e = first; e <= last; ++e)
            for (double m : roundMantissas[level])
                if (inRange(atDecade(m, e)))
                    ticks << atDecade(m, e);
        return ticks;
    }
    const int step = level - roundMantissas.size();
    const double divisor = divisorSteps[step % 3] * std::pow(10.0, step / 3);
    for (int e = first; e <= last; ++e) {
        // Only the mantissas in the range are visited: a fine level over a narrow range has few.
        const double from = std::max(divisor, std::floor(lower / atDecade(1.0, e) * divisor));
        const double to = std::min(10.0 * divisor - 1.0, std::ceil(upper / atDecade(1.0, e) * divisor));
        for (double n = from; n <= to; ++n)
            if (inRange(atDecade(n / divisor, e)))
                ticks << atDecade(n / divisor, e);
    }
    return ticks;
}

// Neighbouring ticks stand `gap` px apart at least on an axis of `pixelsPerDecade`.
bool spacedApart(const QVector<double> &ticks, double pixelsPerDecade, double gap)
{
    for (int i = 1; i < ticks.size(); ++i)
        if (std::log10(ticks[i] / ticks[i - 1]) * pixelsPerDecade < gap)
            return false;
    return true;
}

// The ticks of a logarithmic axis from lower to upper (> 0) on `length` px, the most that stand `gap` px apart
// among the labellings of levelTicks, taken from the sparsest on up to the first that crowds.
QVector<double> spacedLogTicks(double lower, double upper, double length, double gap)
{
    const double pixelsPerDecade = length / std::log10(upper / lower);
    if (!(lower > 0.0) || !(pixelsPerDecade > 0.0) || !std::isfinite(pixelsPerDecade))
        return {};
    const double decadesApart = std::ceil(gap / pixelsPerDecade - tickSlack);
    if (decadesApart > 1.0) {
        // Decades too close: every few, from the lowest one in the range, which is then always labelled.
        QVector<double> ticks;
        for (double e = std::ceil(std::log10(lower) - tickSlackLog10); e <= std::log10(upper) + tickSlackLog10;
             e += decadesApart)
            ticks << atDecade(1.0, int(e));
        return ticks;
    }
    QVector<double> best = levelTicks(lower, upper, 0);
    for (int level = 1; level < tickLevels; ++level) {
        const QVector<double> denser = levelTicks(lower, upper, level);
        if (!spacedApart(denser, pixelsPerDecade, gap))
            break;
        // A finer level can miss the few ticks of a coarser one in a narrow range (1.4 and 1.6 about 1.5).
        if (denser.size() >= best.size())
            best = denser;
    }
    return best;
}

// Labelled ticks stand this many label heights apart at least, unlabelled ones this many px.
constexpr double labelSpacing = 1.5;
constexpr double subTickGap = 5.0;

// The ticker of a logarithmic value axis drawn upright: labels a label height and a half apart at least, half a
// line of blank between two (spacedLogTicks), the sub-ticks as close as subTickGap. QCustomPlot asks for the ticks
// before it lays the axis out anew, at a new size of the widget or of a report's picture, so after a layout that
// changed the axis's length the plot is laid out once more with the ticks for the new length.
class spacedLogTicker : public QCPAxisTickerLog
{
public:
    explicit spacedLogTicker(QCPAxis *axis) : axis(axis)
    {
        relayout = QObject::connect(axis->parentPlot(), &QCustomPlot::afterLayout, [this] {
            if (axisLength() == lengthUsed)
                return;
            QCPLayoutGrid *layout = this->axis->parentPlot()->plotLayout();
            for (auto phase : {QCPLayoutElement::upPreparation, QCPLayoutElement::upMargins,
                               QCPLayoutElement::upLayout})
                layout->update(phase);
        });
    }
    ~spacedLogTicker() override { QObject::disconnect(relayout); }

    void generate(const QCPRange &range, const QLocale &locale, QChar formatChar, int precision,
                  QVector<double> &ticks, QVector<double> *subTicks, QVector<QString> *tickLabels) override
    {
        lengthUsed = axisLength();
        const double labelHeight = QFontMetricsF(axis->tickLabelFont()).height();
        ticks = spacedLogTicks(range.lower, range.upper, lengthUsed, labelSpacing * labelHeight);
        if (subTicks) {
            subTicks->clear();
            for (double tick : spacedLogTicks(range.lower, range.upper, lengthUsed, subTickGap)) {
                const bool labelled = std::any_of(ticks.begin(), ticks.end(), [tick](double t) {
                    return std::fabs(t - tick) <= tickSlack * t;
                });
                if (!labelled)
                    *subTicks << tick;
            }
        }
        if (tickLabels)
            *tickLabels = createLabelVector(ticks, locale, formatChar, precision);
    }

private:
    int axisLength() const { return axis->axisRect()->rect().height(); }

    QCPAxis *axis;
    int lengthUsed = -1;
    QMetaObject::Connection relayout;
};

} // namespace

// QCustomPlot centres the value axis's label on the axis rect and cuts what reaches beyond the plot, which on a
// short plot takes the ends of "Plasma Concentration (PK)".
void fitValueLabelAtEveryLayout(QCustomPlot *plot)
{
    QObject::connect(plot, &QCustomPlot::afterLayout, plot, [plot] {
        // Twice the distance from the centre of the axis rect to the nearer end of the plot, less 2 px at each end.
        const QRect viewport = plot->viewport();
        const QRect rect = plot->axisRect()->rect();
        const double centre = rect.top() + rect.height() / 2.0;
        const double room = 2.0 * std::min(centre - viewport.top(), viewport.top() + viewport.height() - centre) - 4.0;
        QCPAxis *axis = plot->yAxis;
        QFont bold = plot->font();
        bold.setBold(true);
        axis->setLabelFont(fittedFont(plot->font(), axis->label(), room));
        axis->setSelectedLabelFont(fittedFont(bold, axis->label(), room));
    });
}

predictedCurves predictCurves(model m, const parameters &p, const experimentDesign &design)
{
    m.simulate(design, p);
    return {m.outputTimes(), m.concentrationSeries(), m.effectSeries()};
}

setCurves predictSetCurves(const model &m, const QVector<parameters> &sets, const experimentDesign &preview,
                           std::atomic<int> &done, const std::atomic<bool> &stop)
{
    setCurves result;
    // A stiff model spends seconds in one set: the request is heard at every step of the integration as well.
    const odeStopScope stoppable(&stop);
    try {
        for (const parameters &p : sets) {
            if (stop.load(std::memory_order_relaxed)) {
                result.outcome = setCurves::stopped;
                return result;
            }
            result.sets << predictCurves(m, p, preview);
            if (!result.sets.last().isFinite()) {
                result.outcome = setCurves::failed;
                return result;
            }
            done.fetch_add(1, std::memory_order_relaxed);
        }
    } catch (const odeStopped &) {
        result.outcome = setCurves::stopped;
    } catch (const std::exception &) {
        result.outcome = setCurves::failed;
        result.failure = std::current_exception();
    }
    return result;
}

bool predictedCurves::isFinite() const
{
    const auto finite = [](double v) { return std::isfinite(v); };
    return std::all_of(concentrations.begin(), concentrations.end(), finite)
            && std::all_of(effects.begin(), effects.end(), finite);
}

void valueSpan::include(double value)
{
    if (value < lower)
        lower = value;
    if (value > upper)
        upper = value;
}

void valueSpan::include(const QVector<double> &values)
{
    for (double v : values)
        include(v);
}

void setRangeWithMargin(QCPAxis *axis, const valueSpan &span)
{
    if (span.isEmpty())
        return;
    if (axis->scaleType() == QCPAxis::stLogarithmic) {
        // A twentieth of the decades spanned on either side; of one decade about a single value. Below, the
        // range goes on to the decade under that margin, which the ticker labels.
        const double factor = span.upper > span.lower ? std::pow(span.upper / span.lower, 1.0 / 20.0)
                                                      : std::pow(10.0, 1.0 / 20.0);
        const double lowest = span.lower / factor;
        int exponent = int(std::floor(std::log10(lowest)));
        if (atDecade(1.0, exponent) > lowest)
            --exponent;
        axis->setRange(atDecade(1.0, exponent), span.upper * factor);
        return;
    }
    // A twentieth of the width on either side; about a single value, a twentieth of its size (1 about 0).
    const double width = span.upper > span.lower ? span.upper - span.lower
                                                 : span.lower != 0.0 ? std::fabs(span.lower) : 20.0;
    axis->setRange(span.lower - width / 20.0, span.upper + width / 20.0);
}

pkPdPlots::pkPdPlots(QCustomPlot *pk, QCustomPlot *pd, const QColor &colour)
    : pk(pk), pd(pd), colour(colour), bandColour(colour)
{
    bandColour.setAlpha(100);
}

void pkPdPlots::clear()
{
    pk->clearGraphs();
    pd->clearGraphs();
}

void pkPdPlots::addBands(const predictedCurves &curves, const model &residualErrors)
{
    addBandGraphs(pk, curves.times, curves.concentrations, residualErrors.pkPropSd, residualErrors.pkAddSd, colour,
                  bandColour);
    addBandGraphs(pd, curves.times, curves.effects, residualErrors.pdPropSd, residualErrors.pdAddSd, colour,
                  bandColour);
}

void pkPdPlots::addCurve(const predictedCurves &curves)
{
    addGraph(pk, curves.times, curves.concentrations, penOf(colour, 1));
    addGraph(pd, curves.times, curves.effects, penOf(colour, 1));
}

void pkPdPlots::addPredictions(const QVector<predictedCurves> &sets, const model &residualErrors)
{
    for (int i = 0; i < sets.size(); ++i) {
        if (i == 0)
            addBands(sets[i], residualErrors);
        else
            addCurve(sets[i]);
    }
}

void pkPdPlots::addMarkers(const QVector<double> &times)
{
    addMarkerGraph(pk, times);
    addMarkerGraph(pd, times);
}

void pkPdPlots::show()
{
    pk->xAxis->setLabel("Time");
    pk->yAxis->setLabel("Plasma Concentration (PK)");
    pd->xAxis->setLabel("Time");
    pd->yAxis->setLabel("Biomarker (PD)");
    fitRange(pk, pk->xAxis);
    fitRange(pk, pk->yAxis);
    pd->xAxis->setRange(pk->xAxis->range());
    fitRange(pd, pd->yAxis);
    replot();
}

void pkPdPlots::replot()
{
    pk->replot();
    pd->replot();
}

void drawScatter(QCustomPlot *plot, const QVector<double> &x, const QVector<double> &y, const QString &xName,
                 const QString &yName, bool keepRanges)
{
    plot->clearGraphs();
    if (x.isEmpty()) {
        plot->replot();
        return;
    }
    QCPGraph *graph = plot->addGraph();
    graph->setData(x, y);
    if (!keepRanges) {
        fitRange(plot, plot->xAxis);
        fitRange(plot, plot->yAxis);
    }
    graph->setLineStyle(QCPGraph::lsNone);
    graph->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 4));
    plot->xAxis->setLabel(xName);
    plot->yAxis->setLabel(yName);
    plot->replot();
}

void setLogarithmic(QCustomPlot *plot, bool logarithmic)
{
    QCPAxis *axis = plot->yAxis;
    if (logarithmic) {
        axis->setScaleType(QCPAxis::stLogarithmic);
        axis->setTicker(QSharedPointer<spacedLogTicker>::create(axis));
    } else {
        axis->setScaleType(QCPAxis::stLinear);
        axis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    }
    placeMarkers(plot);
    fitRange(plot, axis);
    plot->replot();
}

Qt::Orientations steeredOrientations(const QCustomPlot *plot)
{
    if (plot->xAxis->selectedParts().testFlag(QCPAxis::spAxis))
        return plot->xAxis->orientation();
    if (plot->yAxis->selectedParts().testFlag(QCPAxis::spAxis))
        return plot->yAxis->orientation();
    return Qt::Horizontal | Qt::Vertical;
}
