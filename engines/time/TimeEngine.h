#pragma once

#include <cstdint>

namespace qorsuite
{

// Placeholder: leaves audio untouched until this family's models land.
class TimeEngine
{
public:
    explicit TimeEngine (int32_t id) noexcept : productId (id) {}

    void prepare (double newSampleRate, int) noexcept { sampleRate = newSampleRate; }
    void processSample (float&, float&, const float*) noexcept {}
    int32_t product() const noexcept { return productId; }

private:
    int32_t productId;
    double sampleRate = 48000.0;
};

} // namespace qorsuite
