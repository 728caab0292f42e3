#pragma once

namespace qorsuite::space
{

// sin (2 pi r) / r for r in [-0.25, 0.25], fitted to within 3e-11 relative: a
// polynomial in r^2 evaluated from the first coefficient, p = p * r^2 + next.
// Data only, so the wide builds can share it with the baseline one.
inline constexpr double sineSteps[6] = { -14.39396629545594058662382, 42.0097793031539072762966, -76.7042798760426214966098,
                                         81.60522617402966106257918, -41.34170211674400015599341, 6.28318530707226406276098 };

} // namespace qorsuite::space
