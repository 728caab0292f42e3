#pragma once

#include "engines/Engine.h"

#include <cstdint>

namespace qorsuite
{

// Stands in for a family whose models have not landed: audio passes untouched.
class PlaceholderFamily
{
public:
    static constexpr Operations operations {};

    explicit PlaceholderFamily (int32_t id) noexcept : productId (id) {}

    void prepare (double newSampleRate, int) noexcept { sampleRate = newSampleRate; }
    void processSample (float&, float&, const float*) noexcept {}
    int32_t product() const noexcept { return productId; }

private:
    int32_t productId;
    double sampleRate = 48000.0;
};

} // namespace qorsuite
