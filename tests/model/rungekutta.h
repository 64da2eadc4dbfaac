// Reference solutions for the model tests: classical Runge-Kutta of order 4, independent of the closed forms and of
// odeint.
#pragma once

#include <QVector>

#include <cmath>
#include <functional>
#include <vector>

// The right-hand side dx/dt at time t (h), written into dxdt.
using derivative = std::function<void(double t, const std::vector<double> &x, std::vector<double> &dxdt)>;

// Integrates from x at t = 0 through the ascending times (h), in equal steps of at most h hours between two of them;
// one state per time.
inline QVector<std::vector<double>> rk4(const derivative &f, std::vector<double> x, const std::vector<double> &times,
                                        double h)
{
    const std::size_t n = x.size();
    std::vector<double> k1(n), k2(n), k3(n), k4(n), y(n);
    QVector<std::vector<double>> states;
    double t = 0.0;
    for (double target : times) {
        const int steps = int(std::ceil((target - t) / h));
        const double dt = steps > 0 ? (target - t) / steps : 0.0;
        for (int s = 0; s < steps; ++s, t += dt) {
            f(t, x, k1);
            for (std::size_t i = 0; i < n; ++i)
                y[i] = x[i] + 0.5 * dt * k1[i];
            f(t + 0.5 * dt, y, k2);
            for (std::size_t i = 0; i < n; ++i)
                y[i] = x[i] + 0.5 * dt * k2[i];
            f(t + 0.5 * dt, y, k3);
            for (std::size_t i = 0; i < n; ++i)
                y[i] = x[i] + dt * k3[i];
            f(t + dt, y, k4);
            for (std::size_t i = 0; i < n; ++i)
                x[i] += dt / 6.0 * (k1[i] + 2.0 * k2[i] + 2.0 * k3[i] + k4[i]);
        }
        t = target;
        states.append(x);
    }
    return states;
}
