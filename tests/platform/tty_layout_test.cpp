#include "dialog/tty/tty_keys.h"
#include "dialog/tty/tty_layout.h"
#include "dialog/tty/tty_picture.h"
#include "resources/dialogs.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform::dialog {
namespace {

TEST(TtyLayoutTest, FourUnitsAcrossAndEightDownMakeACell) {
    struct Case {
        ControlTemplate control;
        int row, column, width;
    };
    const Case cases[] = {
        {{.x = 60, .y = 31, .width = 163, .height = 8}, 4, 15, 41},  // file name value of dialog 120
        {{.x = 3, .y = 5, .width = 220, .height = 17}, 1, 0, 56},    // its progress bar
        {{.x = 171, .y = 72, .width = 52, .height = 15}, 9, 42, 14},  // Skip
        {{.x = 10, .y = 72, .width = 192, .height = 1}, 9, 2, 49},   // a line
        {{.x = 0, .y = 0, .width = 1, .height = 1}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        const CellBox box = control_cells(c.control);
        EXPECT_EQ(box.row, c.row);
        EXPECT_EQ(box.column, c.column);
        EXPECT_EQ(box.width, c.width);
    }
    const DialogTemplate& dialog = *kesta::resources::dialog_template(120);
    EXPECT_EQ(dialog_columns(dialog), 57);
    EXPECT_EQ(dialog_rows(dialog), 12);
}

TEST(TtyLayoutTest, TextsFitTheirCellsAndCannotSteerTheTerminal) {
    EXPECT_EQ(fit_cells("Skip", 8, style_none), "Skip    ");
    EXPECT_EQ(fit_cells("Skip", 8, style_right), "    Skip");
    EXPECT_EQ(fit_cells("Skip", 8, style_center), "  Skip  ");
    EXPECT_EQ(fit_cells("Cancel", 3, style_none), "Can");
    EXPECT_EQ(fit_cells("\xEB\x85\xB8\xEB\x9E\x98", 3, style_none), "\xEB\x85\xB8 ");  // no half syllable
    EXPECT_EQ(fit_cells("a\x1b[2Jb", 6, style_none), "a?[2Jb");
}

TEST(TtyKeysTest, DecodesKeysAndSequences) {
    const std::vector<KeyPress> keys = decode_keys("\x1b[A\x1b[B\tq\r\x1b\x03\x1b[Z\x1bOC\x1b[1;5D\x7f");
    const std::vector<Key> expected = {Key::up,    Key::down,   Key::tab,      Key::character, Key::enter,
                                       Key::escape, Key::escape, Key::back_tab, Key::right,     Key::left,
                                       Key::other};
    ASSERT_EQ(keys.size(), expected.size());
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i].key, expected[i]) << i;
    EXPECT_EQ(keys[3].character, 'q');
    EXPECT_EQ(decode_keys("\x1b[").back().key, Key::other);  // a sequence cut short
}

}  // namespace
}  // namespace platform::dialog
