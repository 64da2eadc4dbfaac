// Relative standard errors of a study from exact sensitivities: the forward sensitivity equations of a model the test
// writes itself, integrated with its states far tighter than the program integrates, with derivatives by dual
// numbers. Nothing of the program's simulation or matrix code is used, so the program cannot be tuned to it.
#pragma once

#include <QVector>

#include <boost/numeric/odeint/integrate/integrate_times.hpp>
#include <boost/numeric/odeint/integrate/max_step_checker.hpp>
#include <boost/numeric/odeint/stepper/generation.hpp>
#include <boost/numeric/odeint/stepper/runge_kutta_dopri5.hpp>

#include <cmath>
#include <utility>
#include <vector>

// A number with its derivative along one direction: arithmetic on it carries exact first derivatives.
struct dual
{
    double v = 0.0;
    double d = 0.0;
};

inline dual operator+(dual a, dual b) { return {a.v + b.v, a.d + b.d}; }
inline dual operator-(dual a, dual b) { return {a.v - b.v, a.d - b.d}; }
inline dual operator*(dual a, dual b) { return {a.v * b.v, a.d * b.v + a.v * b.d}; }
inline dual operator/(dual a, dual b) { return {a.v / b.v, (a.d * b.v - a.v * b.d) / (b.v * b.v)}; }
inline dual operator+(dual a, double b) { return {a.v + b, a.d}; }
inline dual operator+(double a, dual b) { return {a + b.v, b.d}; }
inline dual operator-(dual a, double b) { return {a.v - b, a.d}; }
inline dual operator-(double a, dual b) { return {a - b.v, -b.d}; }
inline dual operator*(dual a, double b) { return {a.v * b, a.d * b}; }
inline dual operator*(double a, dual b) { return {a * b.v, a * b.d}; }
inline dual operator/(dual a, double b) { return {a.v / b, a.d / b}; }
inline dual operator/(double a, dual b) { return {a / b.v, -a * b.d / (b.v * b.v)}; }
inline dual operator-(dual a) { return {-a.v, -a.d}; }
inline dual exp(dual a)
{
    const double e = std::exp(a.v);
    return {e, e * a.d};
}
using std::exp;

// The schedule and residual error of a study: doses into state `dosedState` (amounts), observations (h, after the
// first dose and at no dose time), and the standard deviations of concentration and effect.
struct referenceSchedule
{
    QVector<double> doseTimes;
    QVector<double> doseAmounts;
    QVector<double> observationTimes;
    double pkAdd = 0.0, pkProp = 0.0, pdAdd = 1.0, pdProp = 0.0;
    // The reference's absolute tolerance, in the unit of the states; its relative one is 1e-12.
    double absoluteTolerance = 1e-13;
};

// What a reference model holds when every state starts at 0 before the first dose.
struct startingEmpty
{
    int states = 0;
    int dosedState = 0;
    std::vector<double> theta;

    template <class T>
    void initial(const T *, T *x) const
    {
        for (int i = 0; i < states; ++i)
            x[i] = T{};
    }
};

// Model requirements: `states`, `dosedState`, the parameter values `theta` in the program's order, and templates on
// the number type T: rhs(theta, x, dxdt), initial(theta, x) (the state before the first dose) and
// observe(theta, x, C, E). The exact FIM, p × p in the program's order.
template <class Model>
std::vector<std::vector<double>> exactFim(const Model &model, const referenceSchedule &s)
{
    namespace odeint = boost::numeric::odeint;
    using state = std::vector<double>;
    const int n = model.states;
    const int p = int(model.theta.size());
    std::vector<dual> thetaDual(model.theta.size()), xDual(static_cast<std::size_t>(n)), dDual(xDual.size());
    const auto seed = [&](int j, const double *S) {
        for (int i = 0; i < p; ++i)
            thetaDual[std::size_t(i)] = {model.theta[std::size_t(i)], i == j ? 1.0 : 0.0};
        for (int i = 0; i < n; ++i)
            xDual[std::size_t(i)].d = S ? S[i] : 0.0;
    };

    // z holds the states, then for each parameter j the sensitivities dx/dθj.
    const auto system = [&](const state &z, state &dzdt, double) {
        model.rhs(model.theta.data(), z.data(), dzdt.data());
        for (int i = 0; i < n; ++i)
            xDual[std::size_t(i)].v = z[std::size_t(i)];
        for (int j = 0; j < p; ++j) {
            seed(j, z.data() + n * (j + 1));
            model.rhs(thetaDual.data(), xDual.data(), dDual.data());
            for (int i = 0; i < n; ++i)
                dzdt[std::size_t(n * (j + 1) + i)] = dDual[std::size_t(i)].d;
        }
    };

    state z(static_cast<std::size_t>(n * (p + 1)), 0.0);
    model.initial(model.theta.data(), z.data());
    for (int j = 0; j < p; ++j) {
        seed(j, nullptr);
        model.initial(thetaDual.data(), xDual.data());
        for (int i = 0; i < n; ++i)
            z[std::size_t(n * (j + 1) + i)] = xDual[std::size_t(i)].d;
    }

    // Observation k: the predictions and their gradients, concentrations first, then effects.
    const int m = s.observationTimes.size();
    std::vector<double> y(static_cast<std::size_t>(2 * m));
    std::vector<std::vector<double>> gradient(y.size(), std::vector<double>(model.theta.size()));
    int next = 0;
    const auto observe = [&](const state &x, double) {
        for (int j = 0; j < p; ++j) {
            for (int i = 0; i < n; ++i)
                xDual[std::size_t(i)].v = x[std::size_t(i)];
            seed(j, x.data() + n * (j + 1));
            dual C, E;
            model.observe(thetaDual.data(), xDual.data(), C, E);
            y[std::size_t(next)] = C.v;
            y[std::size_t(m + next)] = E.v;
            gradient[std::size_t(next)][std::size_t(j)] = C.d;
            gradient[std::size_t(m + next)][std::size_t(j)] = E.d;
        }
        ++next;
    };

    for (int k = 0; k < s.doseTimes.size(); ++k) {
        z[std::size_t(model.dosedState)] += s.doseAmounts[k];
        const double start = s.doseTimes[k];
        const double end = k + 1 < s.doseTimes.size() ? s.doseTimes[k + 1] : s.observationTimes.last();
        std::vector<double> times{start};
        for (double t : s.observationTimes)
            if (t > start && t <= end)
                times.push_back(t);
        if (times.size() == 1)
            times.push_back(end);
        auto record = [&](const state &x, double t) {
            if (t > start && (next < m && t == s.observationTimes[next]))
                observe(x, t);
        };
        odeint::integrate_times(odeint::make_dense_output(s.absoluteTolerance, 1e-12,
                                                          odeint::runge_kutta_dopri5<state>()),
                                system, z, times.begin(), times.end(), 1e-3, record,
                                odeint::max_step_checker(100000000));
    }
    Q_ASSERT(next == m);

    const std::size_t P = model.theta.size();
    std::vector<std::vector<double>> fim(P, std::vector<double>(P, 0.0));
    for (int k = 0; k < 2 * m; ++k) {
        const double size = std::abs(y[std::size_t(k)]);
        const double sd = k < m ? s.pkAdd + s.pkProp * size : s.pdAdd + s.pdProp * size;
        for (std::size_t a = 0; a < P; ++a)
            for (std::size_t b = 0; b < P; ++b)
                fim[a][b] += gradient[std::size_t(k)][a] * gradient[std::size_t(k)][b] / (sd * sd);
    }
    return fim;
}

// The relative standard errors of the exact FIM, inverted by Gauss-Jordan elimination with partial pivoting.
template <class Model>
QVector<double> exactRelativeErrors(const Model &model, const referenceSchedule &s)
{
    std::vector<std::vector<double>> fim = exactFim(model, s);
    const std::size_t P = fim.size();
    for (std::size_t a = 0; a < P; ++a) {
        fim[a].resize(2 * P, 0.0);
        fim[a][P + a] = 1.0;
    }
    for (std::size_t col = 0; col < P; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < P; ++r)
            if (std::abs(fim[r][col]) > std::abs(fim[pivot][col]))
                pivot = r;
        std::swap(fim[col], fim[pivot]);
        const double scale = fim[col][col];
        for (double &v : fim[col])
            v /= scale;
        for (std::size_t r = 0; r < P; ++r) {
            const double factor = fim[r][col];
            if (r != col && factor != 0.0)
                for (std::size_t c = 0; c < 2 * P; ++c)
                    fim[r][c] -= factor * fim[col][c];
        }
    }
    const auto inverse = [&](std::size_t a, std::size_t b) { return fim[a][P + b]; };
    QVector<double> relativeErrors(static_cast<int>(P));
    for (std::size_t j = 0; j < P; ++j)
        relativeErrors[int(j)] = std::sqrt(inverse(j, j)) / std::abs(model.theta[j]);
    return relativeErrors;
}
