/*
 * Checks computePanelLayout and designHeightFor against catalog descriptors. For every product in
 * the table, each row's label and control must land inside exactly one captioned plate, and the
 * content height must match the expected value. A few products are then pinned to exact rectangles
 * to fix the geometry: plate insets, column splits and vertical offsets. The remaining tests cover
 * ids and rows the table does not place, which get full-width fallback sections stacked below
 * everything else.
 */
#include "core/Catalog.h"
#include "editor/PanelLayout.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using qorhardware::computePanelLayout;
using qorhardware::designHeightFor;
using qorhardware::PanelLayout;
using qorhardware::Rect;

namespace
{
// Expected contentHeight for one product id with a table entry.
struct ContentHeight
{
    int productId;
    int height;
};

// The content height every shipped product's table entry must produce.
const ContentHeight contentHeights[] = {
    { 2, 456 }, { 3, 604 }, { 4, 604 }, { 5, 536 }, { 6, 556 }, { 7, 604 }, { 8, 604 }, { 9, 526 },
    { 10, 604 }, { 11, 734 }, { 12, 734 }, { 13, 586 }, { 14, 626 }, { 15, 734 }, { 16, 786 }, { 17, 734 },
    { 18, 586 }, { 19, 526 }, { 20, 604 }, { 21, 521 }, { 22, 536 }, { 23, 516 }, { 24, 541 }, { 25, 526 },
    { 26, 456 }, { 27, 521 }, { 28, 604 }, { 29, 556 }, { 30, 604 }, { 31, 516 }, { 32, 536 }, { 33, 536 },
    { 34, 456 }, { 35, 604 }, { 36, 556 }, { 37, 536 }, { 38, 752 }, { 39, 752 }, { 40, 506 }, { 41, 516 },
    { 42, 546 }, { 43, 516 }, { 44, 526 }, { 45, 506 }, { 46, 546 }, { 47, 516 }, { 48, 546 }, { 49, 546 },
    { 50, 531 }, { 51, 752 }, { 52, 526 }, { 53, 546 }, { 54, 516 }, { 55, 806 }, { 56, 806 }, { 57, 956 },
    { 58, 656 }, { 59, 726 }, { 60, 856 }, { 61, 656 }, { 62, 726 },
};

// Edges may touch: a rect that exactly fills outer still counts as contained.
bool contains (const Rect& outer, const Rect& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w
        && inner.y + inner.h <= outer.y + outer.h;
}

// Only count is overridden, so the rows array keeps whatever the catalog gave this id.
qorsuite::ProductDescriptor withRows (int productId, int count)
{
    auto d = qorsuite::describeProduct (productId);
    d.count = count;
    return d;
}
} // namespace

TEST (PanelLayout, EveryProductPlacesEachRowInsideOneOfItsOwnPlates)
{
    // The table covers ids 2 to 62 with no gaps, so a dropped or duplicated entry changes this
    // count.
    ASSERT_EQ (std::size (contentHeights), 61u);
    for (const auto& expected : contentHeights)
    {
        SCOPED_TRACE ("product " + std::to_string (expected.productId));
        const auto descriptor = qorsuite::describeProduct (expected.productId);
        const auto layout = computePanelLayout (expected.productId, descriptor);

        EXPECT_EQ (layout.contentHeight, expected.height);
        EXPECT_GE (layout.plateCount, 2);
        EXPECT_LE (layout.plateCount, 6);

        std::set<std::string> captions;
        for (int p = 0; p < layout.plateCount; ++p)
        {
            const auto& plate = layout.plates[(size_t) p];
            // That caption belongs to fallback sections, so seeing it here would mean the table
            // left a row unplaced.
            EXPECT_NE (std::string (plate.caption), "ADDITIONAL CONTROL");
            // set::insert reports false on a duplicate, which catches two plates sharing a
            // caption.
            EXPECT_TRUE (captions.insert (plate.caption).second) << "repeated caption " << plate.caption;
            EXPECT_GE (plate.bounds.x, 50);
            EXPECT_LE (plate.bounds.x + plate.bounds.w, 1050);
        }

        for (int i = 0; i < descriptor.count; ++i)
        {
            const auto& control = layout.controlRects[(size_t) i];
            const auto& label = layout.labelRects[(size_t) i];
            ASSERT_GT (control.w, 0) << descriptor.rows[i].id;
            // Requiring exactly one holder catches both unplaced rows (0) and overlapping plates
            // (2).
            int holders = 0;
            for (int p = 0; p < layout.plateCount; ++p)
                if (contains (layout.plates[(size_t) p].bounds, control) && contains (layout.plates[(size_t) p].bounds, label))
                    ++holders;
            EXPECT_EQ (holders, 1) << descriptor.rows[i].id;
            // The label ends 2 units above its control, e.g. product 25: label 372 + 34 = 406 and
            // control y 408.
            EXPECT_EQ (label.bottom(), control.y - 2) << descriptor.rows[i].id;
        }
        // Slots past count must stay default-constructed so stale rects are never drawn.
        for (int i = descriptor.count; i < PanelLayout::maxRows; ++i)
            EXPECT_EQ (layout.controlRects[(size_t) i], Rect {});

        // Ids 55 and up get 80 extra units for a keyboard, e.g. product 25 gives 45 + 526 = 571.
        const int keyboardSpace = expected.productId >= 55 ? 80 : 0;
        EXPECT_EQ (designHeightFor (descriptor, layout), 45 + keyboardSpace + expected.height);
    }
}

TEST (PanelLayout, CoilMantleSectionsAndDriveControl)
{
    const auto layout = computePanelLayout (25, qorsuite::describeProduct (25));
    ASSERT_EQ (layout.plateCount, 3);
    // The middle plate sits 70 units higher than its neighbours; plates are 15 units apart
    // horizontally (380 to 395, 655 to 670).
    EXPECT_EQ (layout.plates[0].bounds, (Rect { 50, 340, 330, 186 }));
    EXPECT_STREQ (layout.plates[0].caption, "CORE EXCITATION");
    EXPECT_EQ (layout.plates[1].bounds, (Rect { 395, 270, 260, 186 }));
    EXPECT_STREQ (layout.plates[1].caption, "HF DAMPING");
    EXPECT_EQ (layout.plates[2].bounds, (Rect { 670, 340, 380, 186 }));
    EXPECT_STREQ (layout.plates[2].caption, "OUTPUT / MIX");

    // Inside a plate the label starts 8 in and 32 down, and the control starts 11 in and 68 down.
    // Two columns share 330 - 22 - 6 = 302, giving 151 each, with the second at 61 + 151 + 6 =
    // 218.
    EXPECT_EQ (layout.controlRects[0], (Rect { 61, 408, 151, 108 })); // drive
    EXPECT_EQ (layout.labelRects[0], (Rect { 58, 372, 157, 34 }));
    EXPECT_EQ (layout.controlRects[1], (Rect { 218, 408, 151, 108 })); // low: second column
    EXPECT_EQ (layout.controlRects[2], (Rect { 406, 338, 238, 108 })); // damp: one column
    // The plates end at 340 + 186 = 526.
    EXPECT_EQ (layout.contentHeight, 526);
    EXPECT_EQ (designHeightFor (qorsuite::describeProduct (25), layout), 571);
}

TEST (PanelLayout, RowsAreFoundByIdNotByCatalogPosition)
{
    // Summit Bastion lists input before ceiling although ceiling is row 0.
    const auto descriptor = qorsuite::describeProduct (9);
    ASSERT_STREQ (descriptor.rows[0].id, "ceiling");
    ASSERT_STREQ (descriptor.rows[3].id, "input");
    const auto layout = computePanelLayout (9, descriptor);
    // Input sits in the first column even though it is catalog row 3, so placement follows the row
    // id.
    EXPECT_EQ (layout.controlRects[3].x, 61);
    EXPECT_GT (layout.controlRects[0].x, layout.controlRects[3].x);
}

TEST (PanelLayout, FaderRowHasTwoSixColumnBanksAndMasterBetween)
{
    const auto layout = computePanelLayout (16, qorsuite::describeProduct (16));
    ASSERT_EQ (layout.plateCount, 3);
    // The control below is inset as usual: 430 + 11 = 441, 600 + 68 = 668, width 240 - 22 = 218.
    EXPECT_EQ (layout.plates[2].bounds, (Rect { 430, 600, 240, 186 }));
    EXPECT_STREQ (layout.plates[2].caption, "MASTER GAIN");
    // Six columns of 73 need 73 × 6 + 5 × 6 + 22 = 490 units of plate width.
    EXPECT_EQ (layout.controlRects[0], (Rect { 61, 468, 73, 108 }));
    EXPECT_EQ (layout.controlRects[6].x, 505 + 61);
    EXPECT_EQ (layout.controlRects[12], (Rect { 441, 668, 218, 108 }));
    // The master plate ends lowest, at 600 + 186.
    EXPECT_EQ (layout.contentHeight, 786);
}

TEST (PanelLayout, ProductsWithoutATableEntry)
{
    struct Case
    {
        int productId;
        int rows;
        int plates;
        int contentHeight;
        int designHeight;
    };
    // Each missing row gets a full-width section of its own, stacked 16 units apart.
    const Case cases[] = {
        { 0, 0, 0, 260, 305 },
        { 1, 0, 0, 260, 305 },
        { -7, 0, 0, 260, 305 },
        { 63, 0, 0, 260, 385 }, // an instrument ID: room for its keyboard too
        { 0, 1, 1, 462, 507 },
        { 0, 2, 2, 664, 709 },
        { 0, -3, 0, 260, 305 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("product " + std::to_string (c.productId) + ", rows " + std::to_string (c.rows));
        const auto descriptor = withRows (c.productId, c.rows);
        const auto layout = computePanelLayout (c.productId, descriptor);
        EXPECT_EQ (layout.plateCount, c.plates);
        EXPECT_EQ (layout.contentHeight, c.contentHeight);
        EXPECT_EQ (designHeightFor (descriptor, layout), c.designHeight);
    }

    const auto two = computePanelLayout (0, withRows (0, 2));
    // The first section starts 16 below the empty height of 260, spanning the full 50 to 1050
    // band.
    EXPECT_EQ (two.plates[0].bounds, (Rect { 50, 276, 1000, 186 }));
    EXPECT_STREQ (two.plates[0].caption, "ADDITIONAL CONTROL");
    EXPECT_EQ (two.labelRects[0], (Rect { 58, 308, 984, 34 }));
    EXPECT_EQ (two.controlRects[0], (Rect { 61, 344, 978, 108 }));
    EXPECT_EQ (two.plates[1].bounds, (Rect { 50, 478, 1000, 186 }));
    EXPECT_EQ (two.controlRects[1], (Rect { 61, 546, 978, 108 }));
}

TEST (PanelLayout, MoreThanSixteenFallbackSectionsStillPlaceEveryRow)
{
    const auto layout = computePanelLayout (0, withRows (0, PanelLayout::maxRows));
    // plateCount stops at maxPlates, yet the loop below expects a section position for every row.
    EXPECT_EQ (layout.plateCount, PanelLayout::maxPlates);
    for (int i = 0; i < PanelLayout::maxRows; ++i)
        EXPECT_EQ (layout.controlRects[(size_t) i], (Rect { 61, 276 + 202 * i + 68, 978, 108 })) << i;
    // Content ends at the bottom of the section at index 31.
    EXPECT_EQ (layout.contentHeight, 276 + 202 * 31 + 186);
}

TEST (PanelLayout, ARowTheTableDoesNotPlaceGetsAFallbackSectionBelowTheOthers)
{
    auto descriptor = qorsuite::describeProduct (25);
    // Product 25's table places five rows, so row 5 falls back.
    descriptor.count = 6; // one row more than the table knows
    const auto layout = computePanelLayout (25, descriptor);
    ASSERT_EQ (layout.plateCount, 4);
    // The fallback section starts 16 below the table's 526 and ends at 542 + 186 = 728.
    EXPECT_EQ (layout.plates[3].bounds, (Rect { 50, 542, 1000, 186 }));
    EXPECT_EQ (layout.controlRects[5], (Rect { 61, 610, 978, 108 }));
    EXPECT_EQ (layout.contentHeight, 728);
}
