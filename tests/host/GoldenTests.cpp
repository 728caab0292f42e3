// Every built module, VST3 and LV2, rendered through the framework's hosting and
// compared with the golden render of its product kept in tests/golden.
#include "core/Catalog.h"
#include "tools/golden/Golden.h"
#include "tools/hosting/HostedModule.h"

#include "BuiltModules.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Pairs one built module with the format label that goes into its test name; the label is a string
// literal, so it stays valid in every copy of the pair.
struct FormatModule
{
    BuiltModule module;
    const char* format;
};

// Lists VST3 modules first, then LV2 ones, so a product built in both formats appears twice and is
// told apart only by the format label.
std::vector<FormatModule> everyModule()
{
    std::vector<FormatModule> all;
    for (const auto& module : builtModules)
        all.push_back ({ module, "Vst3" });
    for (const auto& module : builtLv2Modules)
        all.push_back ({ module, "Lv2" });
    return all;
}

// Google Test finds this overload by argument lookup in this namespace and uses it to print a
// parameter in failure output, showing the bundle path instead of the struct's raw bytes.
void PrintTo (const FormatModule& module, std::ostream* out)
{
    *out << module.module.bundlePath;
}

std::string moduleName (const ::testing::TestParamInfo<FormatModule>& info)
{
    // Test names must be unique and made of letters and digits, so product 25 gives
    // "Vst3Product25" and "Lv2Product25".
    return std::string (info.param.format) + "Product" + std::to_string (info.param.module.productId);
}

juce::File goldenFolder()
{
    // QOR_SOURCE_DIR is a compile-time path to the source tree, so golden files are read from the
    // checked-in folder rather than from the build output.
    return juce::File (QOR_SOURCE_DIR).getChildFile ("tests/golden");
}

struct GoldenRender : ::testing::TestWithParam<FormatModule>
{
};

// A tone of 1000 kept frames, interleaved stereo, as a render would be kept.
std::vector<float> tone (double amplitude, int shift = 0)
{
    // Holds keptFrames stereo frames, left then right; the right channel is one radian ahead, and
    // a shift of 1 makes point k carry what point k+1 carried unshifted.
    std::vector<float> points;
    for (int k = 0; k < qorgolden::keptFrames; ++k)
        for (int c = 0; c < 2; ++c)
            points.push_back ((float) (amplitude * std::sin (0.05 * (k + shift) + c)));
    return points;
}
} // namespace

TEST_P (GoldenRender, SoundsAsItsGoldenRender)
{
    const int id = GetParam().module.productId;
    juce::String error;
    // On failure readGolden returns an empty optional and leaves the reason in error, and the
    // assertion ends this product's test since there is nothing to compare with.
    const auto golden = qorgolden::readGolden (qorgolden::goldenFile (goldenFolder(), id), error);
    ASSERT_TRUE (golden.has_value()) << error << " (scripts/golden.sh " << id << " writes it)";
    ASSERT_EQ (golden->productId, id);
    // The whole case list must equal what casesFor gives now, so a golden file made with older
    // settings is refused before anything is rendered.
    ASSERT_TRUE (golden->cases == qorgolden::casesFor (id))
        << "the golden render of product " << id << " was made with other settings; scripts/golden.sh " << id << " renews it";

    // golden->points[c] holds the render of golden->cases[c]; both vectors are indexed together.
    for (size_t c = 0; c < golden->cases.size(); ++c)
    {
        SCOPED_TRACE (golden->cases[c].describe().toStdString());
        // A fresh instance for every case, as the golden render was made.
        auto hosted = qorhost::loadModule (juce::File (GetParam().module.bundlePath), qorgolden::sampleRate,
                                           qorgolden::blockSize, error);
        ASSERT_NE (hosted.instance, nullptr) << error;
        const auto points = qorgolden::renderCase (*hosted.instance, id, golden->cases[c], error);
        // A length mismatch stops the test with renderCase's error instead of being reported as a
        // change of sound.
        ASSERT_EQ (points.size(), golden->points[c].size()) << error;
        const auto comparison = qorgolden::compare (points, golden->points[c]);
        EXPECT_TRUE (comparison.agrees) << "product " << id << ": " << comparison.describe()
                                        << "; if this change of sound is meant, scripts/golden.sh " << id
                                        << " renews the golden render for review";
    }
}

INSTANTIATE_TEST_SUITE_P (Modules, GoldenRender, ::testing::ValuesIn (everyModule()), moduleName);

// The tolerance passes what rounding leaves and fails a change a listener could hear.
TEST (GoldenComparison, PassesRoundingAndFailsARealChange)
{
    const auto reference = tone (0.5);
    // Gains set the threshold relative to the signal: 10^(0.01/20) is about 1.00115, a difference
    // near -59 dB; 1.00005 leaves 5e-5, about -86 dB; 1.0002 leaves 2e-4, about -74 dB.
    const auto scaled = [&reference] (double gain)
    {
        auto v = reference;
        for (auto& x : v)
            x = (float) (x * gain);
        return v;
    };
    auto withNaN = reference;
    // Index 777 is the right channel of frame 388.
    withNaN[777] = std::numeric_limits<float>::quiet_NaN();
    auto shortened = reference;
    // Removes only the last value, so the two vectors differ in length by one.
    shortened.pop_back();
    const std::vector<float> silence (reference.size(), 0.0f);
    // Against silence there is no signal level to measure a difference against; 1e-7 is -140 dBFS
    // and 1e-4 is -80 dBFS, which places the absolute floor between them.
    std::vector<float> faint (reference.size(), 1.0e-7f), quiet (reference.size(), 1.0e-4f);

    const struct
    {
        const char* what;
        std::vector<float> rendered, golden;
        bool agrees;
    } cases[] {
        { "the same render", reference, reference, true },
        { "0.01 dB louder (-59 dB difference)", scaled (std::pow (10.0, 0.01 / 20.0)), reference, false },
        { "a -86 dB difference", scaled (1.00005), reference, true },
        { "a -74 dB difference", scaled (1.0002), reference, false },
        { "one kept frame later", tone (0.5, 1), reference, false },
        { "a NaN in the render", withNaN, reference, false },
        { "a frame missing", shortened, reference, false },
        { "silence against silence", silence, silence, true },
        { "a -140 dBFS residue against silence", faint, silence, true },
        { "a -80 dBFS signal against silence", quiet, silence, false },
        { "silence against a tone", silence, reference, false },
    };
    // EXPECT rather than ASSERT, so every case that disagrees is reported in one run.
    for (const auto& c : cases)
    {
        const auto comparison = qorgolden::compare (c.rendered, c.golden);
        EXPECT_EQ (comparison.agrees, c.agrees) << c.what << ": " << comparison.describe();
    }
}

TEST (GoldenFiles, WhatIsWrittenReadsBackAndCompares)
{
    qorgolden::Golden golden;
    golden.productId = 25;
    golden.cases = qorgolden::casesFor (25);
    ASSERT_EQ (golden.cases.size(), 2u);
    for (size_t c = 0; c < golden.cases.size(); ++c)
    {
        // 3.5 lies above full scale, so the written format must also carry values beyond ±1.
        auto points = tone (c == 0 ? 0.25 : 3.5);
        points[10] = 1.0e-30f; // far below the printed precision's step, but kept
        golden.points.push_back (points);
    }
    // The temporary file is deleted when this object goes out of scope.
    const juce::TemporaryFile file (".golden");
    ASSERT_TRUE (qorgolden::writeGolden (file.getFile(), golden, "Coil Mantle"));

    juce::String error;
    const auto read = qorgolden::readGolden (file.getFile(), error);
    ASSERT_TRUE (read.has_value()) << error;
    EXPECT_EQ (read->productId, 25);
    EXPECT_TRUE (read->cases == golden.cases);
    ASSERT_EQ (read->points.size(), golden.points.size());
    for (size_t c = 0; c < golden.points.size(); ++c)
    {
        ASSERT_EQ (read->points[c].size(), golden.points[c].size());
        for (size_t i = 0; i < golden.points[c].size(); ++i)
            // Six significant digits.
            ASSERT_NEAR (read->points[c][i], golden.points[c][i], 5.0e-6 * std::abs (golden.points[c][i])) << i;
        EXPECT_TRUE (qorgolden::compare (golden.points[c], read->points[c]).agrees);
    }
}

TEST (GoldenFiles, IncompleteOrForeignFilesAreRefused)
{
    qorgolden::Golden golden;
    golden.productId = 2;
    golden.cases = qorgolden::casesFor (2);
    // Every case gets the same tone; only the file's structure matters here.
    golden.points.assign (golden.cases.size(), tone (0.1));
    const juce::TemporaryFile file (".golden");
    ASSERT_TRUE (qorgolden::writeGolden (file.getFile(), golden, "Falcon Grip"));
    juce::StringArray lines;
    lines.addLines (file.getFile().loadFileAsString());
    // With blank lines dropped, the last element is the last frame line, which the edits below
    // remove, cut short or append after.
    lines.removeEmptyStrings();

    // Each edit works on a copy, so every case starts from the intact file.
    const auto rewritten = [&lines] (const std::function<void (juce::StringArray&)>& change)
    {
        auto copy = lines;
        change (copy);
        return copy.joinIntoString ("\n");
    };
    const struct
    {
        const char* what;
        juce::String text;
    } cases[] {
        { "a frame missing", rewritten ([] (juce::StringArray& l) { l.remove (l.size() - 1); }) },
        { "a number missing", rewritten ([] (juce::StringArray& l) { l.set (l.size() - 1, "0.5 0.5 0.5"); }) },
        { "a frame too many", rewritten ([] (juce::StringArray& l) { l.add ("0 0 0 0"); }) },
        { "another frame count", rewritten ([] (juce::StringArray& l) { l.set (l.indexOf ("frames 1000"), "frames 999"); }) },
        { "no product line", rewritten ([] (juce::StringArray& l) { l.remove (l.indexOf ("product 2")); }) },
        { "empty", {} },
    };
    for (const auto& c : cases)
    {
        const juce::TemporaryFile broken (".golden");
        // Each broken text goes into its own fresh file, so one case cannot affect the next.
        ASSERT_TRUE (broken.getFile().replaceWithText (c.text));
        juce::String error;
        EXPECT_FALSE (qorgolden::readGolden (broken.getFile(), error).has_value()) << c.what;
        // A refusal must also say why.
        EXPECT_TRUE (error.isNotEmpty()) << c.what;
    }
    juce::String error;
    // A file that does not exist is refused as well.
    EXPECT_FALSE (qorgolden::readGolden (file.getFile().getSiblingFile ("missing.golden"), error).has_value());
}
