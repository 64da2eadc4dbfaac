// Exact solution of the linear one- and two-compartment PK models over a step of constant input rate.
//
// Every amount is a sum of "chains": the amount found at time t in the last of a line of first-order
// compartments with rate constants λ_1..λ_n after a unit amount entered the first, i.e. the convolution
// e^(-λ_1 t) * ... * e^(-λ_n t). Written with divided differences this is finite for coinciding rates (it becomes
// t·e^(-λt) and the like), so ka = ke, ke0 = ke, α = β and similar parameter sets need no special case, and an
// empty depot contributes an exact 0.
#include "model/closedformpk.h"

#include "model/model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace {

// The rate constants (1/h) a chain can draw from. The input slot holds rate 0: a constant infusion is a
// compartment that never empties.
enum rateSlot { inputSlot, absorptionSlot, fastSlot, slowSlot, effectSlot, slotCount };

constexpr unsigned slotBit(int slot)
{
    return 1u << slot;
}

// Most Taylor terms of the chain series: with every |z| below 1 the 20th term is below 1e-17 of the first.
constexpr int seriesTerms = 20;
constexpr int maxChainLength = 4;

constexpr std::array<double, seriesTerms + maxChainLength> inverseFactorials()
{
    std::array<double, seriesTerms + maxChainLength> table{};
    double factorial = 1.0;
    for (std::size_t j = 0; j < table.size(); ++j) {
        if (j > 0)
            factorial *= double(j);
        table[j] = 1.0 / factorial;
    }
    return table;
}
constexpr std::array<double, seriesTerms + maxChainLength> inverseFactorial = inverseFactorials();

// The chains of all subsets of the five rate slots at one time t, each computed at most once.
//
// A chain is (-1)^(n-1) times the divided difference of λ ↦ e^(-λt) over its rates. With the rates spread
// by at least 1/t it comes from the recursion
//   chain(λ_1..λ_n) = (chain(λ_1..λ_n-1) - chain(λ_2..λ_n)) / (λ_n - λ_1),
// λ_1 the smallest and λ_n the largest rate, which then loses at most a few bits. Closer rates use expm1 for a
// pair, and for more rates the series about the smallest rate (Hermite-Genocchi):
//   chain = e^(-λ_1 t) · t^(n-1) · Σ_k h_k(z) / (n-1+k)!,  z_i = -(λ_i - λ_1)·t,
// h_k the complete homogeneous symmetric polynomial of degree k.
class exponentialChains
{
public:
    exponentialChains(const double *rates, double t) : rate(rates), time(t) {}

    double operator()(unsigned subset)
    {
        if (known & (std::uint32_t(1) << subset))
            return memo[subset];
        int lowest = __builtin_ctz(subset);
        int highest = lowest;
        int members = 1;
        for (unsigned rest = subset & (subset - 1); rest != 0; rest &= rest - 1) {
            const int slot = __builtin_ctz(rest);
            ++members;
            if (rate[slot] < rate[lowest])
                lowest = slot;
            if (!(rate[slot] < rate[highest]))
                highest = slot;
        }
        double value;
        if (members == 1) {
            value = std::exp(-rate[lowest] * time);
        } else {
            const double spread = rate[highest] - rate[lowest];
            if (spread * time >= 1.0)
                value = ((*this)(subset & ~slotBit(highest)) - (*this)(subset & ~slotBit(lowest))) / spread;
            else if (members == 2)   // (e^(-λ_1 t) - e^(-λ_2 t)) / (λ_2 - λ_1) without the cancellation
                value = (*this)(slotBit(lowest)) * (spread == 0.0 ? time : -std::expm1(-spread * time) / spread);
            else
                value = series(subset, lowest, members, spread * time);
        }
        memo[subset] = value;
        known |= std::uint32_t(1) << subset;
        return value;
    }

private:
    // h_k is built degree by degree over the prefixes of z: h_k(z_1..z_j) = h_k(z_1..z_j-1) + z_j·h_k-1(z_1..z_j).
    // `reach` = (largest - smallest rate)·t bounds every |z|, so term k is at most reach^k / k! of the first and
    // the series stops below 1e-17 of it.
    double series(unsigned subset, int lowest, int members, double reach)
    {
        double z[maxChainLength - 1];
        int variables = 0;
        for (unsigned rest = subset & ~slotBit(lowest); rest != 0; rest &= rest - 1)
            z[variables++] = -(rate[__builtin_ctz(rest)] - rate[lowest]) * time;
        double h[maxChainLength - 1] = {1.0, 1.0, 1.0};
        double sum = inverseFactorial[members - 1];
        double power = 1.0;
        for (int k = 1; k < seriesTerms; ++k) {
            power *= reach;
            if (power * inverseFactorial[k] < 1e-17)
                break;
            double previousPrefix = 0.0;
            for (int j = 0; j < variables; ++j)
                previousPrefix = h[j] = previousPrefix + z[j] * h[j];
            sum += h[variables - 1] * inverseFactorial[members - 1 + k];
        }
        double scale = 1.0;
        for (int j = 1; j < members; ++j)
            scale *= time;
        return (*this)(slotBit(lowest)) * scale * sum;
    }

    const double *rate;
    double time;
    double memo[1u << slotCount];
    std::uint32_t known = 0;
};

// The amount in one compartment of the central block after a unit amount in another: Σ weight_i · chain(subset_i).
struct blockResponse
{
    double weight[2];
    unsigned subset[2];
    int terms;
};

// A linear model as its rate slots and the responses of its central block (central, and peripheral for model 2).
struct linearModel
{
    double rate[slotCount];
    blockResponse centralFromCentral;
    blockResponse centralFromPeripheral;
    blockResponse peripheralFromCentral;
    blockResponse peripheralFromPeripheral;
    bool peripheral;
};

// PK group [V, CL]: ke = CL/V is the block's only rate.
linearModel oneCompartment(const parameters &p)
{
    const double ke = p.pk.values[1] / p.pk.values[0];
    linearModel m{};
    m.rate[absorptionSlot] = absorptionRate(p);
    m.rate[fastSlot] = ke;
    m.rate[effectSlot] = effectCompartmentRate(p);
    m.centralFromCentral = {{1.0, 0.0}, {slotBit(fastSlot), 0}, 1};
    m.peripheral = false;
    return m;
}

// PK group [V1, V2, CL, Q1]. The block matrix K = [[k10 + k12, -k21], [-k12, k21]] has the eigenvalues α ≥ β, and
// e^(-Kt) = e^(-αt)·I + chain(α, β)·(αI - K) (Putzer), so every response is a positive combination of
// chain(α) and chain(α, β): no cancellation, and α = β needs nothing special.
linearModel twoCompartment(const parameters &p)
{
    const double k10 = p.pk.values[2] / p.pk.values[0];
    const double k12 = p.pk.values[3] / p.pk.values[0];
    const double k21 = p.pk.values[3] / p.pk.values[1];
    const double sum = k10 + k12 + k21;
    // (k10 + k12 + k21)² - 4·k10·k21 as a sum of non-negative terms.
    const double discriminant = (k10 - k21) * (k10 - k21) + k12 * (k12 + 2.0 * (k10 + k21));
    const double alpha = 0.5 * (sum + std::sqrt(discriminant));
    // β from the product α·β = k10·k21, which avoids the cancellation in (sum - √discriminant) / 2.
    const double beta = alpha > 0.0 ? k10 * k21 / alpha : 0.5 * (sum - std::sqrt(discriminant));
    const unsigned fast = slotBit(fastSlot);
    const unsigned both = slotBit(fastSlot) | slotBit(slowSlot);
    linearModel m{};
    m.rate[absorptionSlot] = absorptionRate(p);
    m.rate[fastSlot] = alpha;
    m.rate[slowSlot] = beta;
    m.rate[effectSlot] = effectCompartmentRate(p);
    m.centralFromCentral = {{1.0, k21 - beta}, {fast, both}, 2};   // α - (k10 + k12) = k21 - β
    m.centralFromPeripheral = {{k21, 0.0}, {both, 0}, 1};
    m.peripheralFromCentral = {{k12, 0.0}, {both, 0}, 1};
    m.peripheralFromPeripheral = {{1.0, alpha - k21}, {fast, both}, 2};
    m.peripheral = true;
    return m;
}

// amount · (response convolved with the chains in `extra`); an amount of 0 contributes exactly 0.
double passed(exponentialChains &chain, double amount, const blockResponse &response, unsigned extra)
{
    if (amount == 0.0)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < response.terms; ++i)
        sum += response.weight[i] * chain(response.subset[i] | extra);
    return amount * sum;
}

// Depot, central, effect compartment and (model 2) peripheral amounts at t.
void solve(const linearModel &m, double t, double rate, const double *x0, double *out)
{
    exponentialChains chain(m.rate, t);
    const double ka = m.rate[absorptionSlot];
    const double ke0 = m.rate[effectSlot];
    const double peripheral0 = m.peripheral ? x0[3] : 0.0;
    const unsigned effect = slotBit(effectSlot);
    // What enters the central compartment: its own amount at once, the depot through absorption, the infusion.
    const double inflow[3] = {x0[1], ka * x0[0], rate};
    const unsigned inflowChain[3] = {0, slotBit(absorptionSlot), slotBit(inputSlot)};

    double central = passed(chain, peripheral0, m.centralFromPeripheral, 0);
    double effectSite = passed(chain, peripheral0, m.centralFromPeripheral, effect);
    double peripheral = passed(chain, peripheral0, m.peripheralFromPeripheral, 0);
    for (int i = 0; i < 3; ++i) {
        central += passed(chain, inflow[i], m.centralFromCentral, inflowChain[i]);
        effectSite += passed(chain, inflow[i], m.centralFromCentral, inflowChain[i] | effect);
        peripheral += passed(chain, inflow[i], m.peripheralFromCentral, inflowChain[i]);
    }
    out[0] = x0[0] == 0.0 ? 0.0 : x0[0] * chain(slotBit(absorptionSlot));
    out[1] = central;
    out[2] = (x0[2] == 0.0 ? 0.0 : x0[2] * chain(effect)) + ke0 * effectSite;
    if (m.peripheral)
        out[3] = peripheral;
}

} // namespace

void advanceLinearPk(double dt, double rate, const parameters &p, const double *x0, const model &m, double *out)
{
    if (dt == 0.0) {
        std::copy(x0, x0 + m.pkStates, out);
        return;
    }
    switch (m.pkModel) {
    case pkOneCompartment:
        solve(oneCompartment(p), dt, rate, x0, out);
        break;
    case pkTwoCompartment:
        solve(twoCompartment(p), dt, rate, x0, out);
        break;
    case pkConcentrationIsTime:
        std::copy(x0, x0 + m.pkStates, out);
        out[1] += dt;
        out[2] += dt;
        break;
    default:
        std::fill(out, out + m.pkStates, 0.0);
        break;
    }
}

QVector<double> advanceLinearPk(double dt, double rate, const parameters &p, const QVector<double> &x0,
                                const model &m)
{
    if (dt == 0.0)
        return x0;
    QVector<double> out(m.pkStates);
    advanceLinearPk(dt, rate, p, x0.constData(), m, out.data());
    return out;
}
