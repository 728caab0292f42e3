#pragma once

// What the command-line tools share in reading their arguments.
#include "core/Catalog.h"

#include <juce_core/juce_core.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <optional>
#include <sstream>

namespace qortools
{

// Bad input (a mistyped option, a value that is no number, a file that is not
// what it should be) exits with 2 before anything is written; a failure of the
// machine (a module that will not load, a disk that will not take the file) with 1.
constexpr int badInput = 2, failed = 1;

// The whole text as a finite number: "12abc", "", "nan" and "inf" are not.
inline std::optional<double> numberIn (const juce::String& text)
{
    const auto utf8 = text.trim().toStdString();
    if (utf8.empty())
        return {};
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod (utf8.c_str(), &end);
    if (end != utf8.c_str() + utf8.size() || errno == ERANGE || ! std::isfinite (value))
        return {};
    return value;
}

// A number as a person writes it: 30, 7.5, 0.001.
inline juce::String plain (double value)
{
    std::ostringstream out;
    out << std::setprecision (7) << value;
    return out.str();
}

// "Qor Coil Mantle (25)": the catalog's name for the ID, which for an
// unassigned ID is its fallback record's.
inline juce::String productCalled (int productId)
{
    return juce::String ("Qor ") + qorsuite::describeProduct (productId).name + " (" + juce::String (productId) + ")";
}

// Every ID a module can be built for (its plug-in code holds two digits) whose
// catalog record has the trait.
template <typename Trait>
juce::StringArray productsWhere (Trait trait)
{
    juce::StringArray names;
    for (int id = 0; id <= 99; ++id)
        if (trait (qorsuite::describeProduct (id).traits))
            names.add (productCalled (id));
    return names;
}

} // namespace qortools
