// Compiled by CTest with one QOR_CASE at a time: case 0 must compile, every
// other case is a family whose statement of operations is wrong and must not.
#include "engines/Engine.h"

namespace
{
struct Family
{
    static constexpr qorsuite::Operations operations = [] {
        qorsuite::Operations o;
        o.latency = true;
#if QOR_CASE == 3
        o.notes = true;
#endif
        return o;
    }();

    explicit Family (int32_t) {}
    void prepare (double, int) {}
    void processSample (float&, float&, const float*) noexcept {}
#if QOR_CASE == 0 || QOR_CASE == 3
    int latencySamples() const noexcept { return 64; }
#elif QOR_CASE == 1
    int latencySample() const noexcept { return 64; } // misspelt
#elif QOR_CASE == 2
    int latencySamples() noexcept { return 64; } // not const
#endif
#if QOR_CASE == 4
    int latencySamples() const noexcept { return 64; }
    float reductionValue() const noexcept { return 1.0f; } // not stated
#endif
};
} // namespace

int main()
{
    qorsuite::Model<Family> model (9);
    return model.latencySamples() == 64 ? 0 : 1;
}
