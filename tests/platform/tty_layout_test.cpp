/*
 * Checks the parts of the terminal backend that need no terminal: placing controls in cells,
 * fitting text, decoding key bytes and drawing a dialog. Templates give positions in dialog units,
 * which control_cells turns into rows and columns counted from zero inside the dialog. draw_dialog
 * returns its output as one string, so the tests look in it for cursor positions, which count from
 * one and include the frame and the centring on the screen.
 */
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
    // The left edge rounds down and the right edge up: x 60 and width 163 run from column 15 to
    // 223 / 4, rounded up to 56, which is 41 cells. The row is that of the control's middle: y 31
    // with height 8 has its middle at 35, which is row 4.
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
    // The first syllable takes two of the three cells and the second would need two more, so the
    // last cell is filled with a blank.
    EXPECT_EQ(fit_cells("\xEB\x85\xB8\xEB\x9E\x98", 3, style_none), "\xEB\x85\xB8 ");  // no half syllable
    // The escape byte becomes a question mark, which leaves the rest of the clear-screen sequence
    // as ordinary text.
    EXPECT_EQ(fit_cells("a\x1b[2Jb", 6, style_none), "a?[2Jb");
}

TEST(TtyKeysTest, DecodesKeysAndSequences) {
    // The escape byte before \x03 starts no sequence and counts as the Escape key, and \x03, which
    // is Ctrl+C, gives escape as well. Right comes in its ESC O spelling, and left carries a
    // modifier (1;5) that is ignored.
    const std::vector<KeyPress> keys = decode_keys("\x1b[A\x1b[B\tq\r\x1b\x03\x1b[Z\x1bOC\x1b[1;5D\x7f");
    const std::vector<Key> expected = {Key::up,    Key::down,   Key::tab,      Key::character, Key::enter,
                                       Key::escape, Key::escape, Key::back_tab, Key::right,     Key::left,
                                       Key::other};
    // The loop below indexes expected by the size of keys, so a different count has to end the
    // test here.
    ASSERT_EQ(keys.size(), expected.size());
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i].key, expected[i]) << i;
    EXPECT_EQ(keys[3].character, 'q');
    EXPECT_EQ(decode_keys("\x1b[").back().key, Key::other);  // a sequence cut short
}

TEST(TtyKeysTest, FunctionKeyOneInBothSpellings) {
    // Terminals send F1 either as ESC O P or as ESC [ 11 ~. The third sequence has the same shape
    // with another number and must not pass for F1.
    const std::vector<KeyPress> keys = decode_keys("\x1bOP\x1b[11~\x1b[15~");
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].key, Key::f1);
    EXPECT_EQ(keys[1].key, Key::f1);
    EXPECT_EQ(keys[2].key, Key::other);
}

TEST(TtyLayoutTest, AComboBoxSitsOnTheRowOfItsClosedBox) {
    // The height of 45 takes in the opened list, so the middle of the rectangle would put the
    // closed box too low. The label with the same rectangle shows this: its middle is near 24,
    // which is row 3.
    const ControlTemplate combo{.kind = ControlKind::combo_box, .x = 9, .y = 2, .width = 27, .height = 45};
    EXPECT_EQ(control_cells(combo).row, 1);
    const ControlTemplate label{.kind = ControlKind::label, .x = 9, .y = 2, .width = 27, .height = 45};
    EXPECT_EQ(control_cells(label).row, 3);
}

TEST(TtyPictureTest, DrawsPicturesInShadesOpenListsAndLetsLinesGiveWayToText) {
    // The top byte of a pixel is its opacity: 0xFF000000 is solid black, and 0x00000000 is fully
    // clear and leaves a blank.
    const Picture dark{.width = 2, .height = 2, .pixels = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u}};
    const Picture clear{.width = 1, .height = 1, .pixels = {0x00000000u}};
    DialogTemplate layout{.id = 7, .caption = "Shapes", .width = 80, .height = 48};
    layout.controls = {
        {.id = 5, .kind = ControlKind::combo_box, .x = 0, .y = 0, .width = 24, .height = 40},
        {.kind = ControlKind::line, .x = 0, .y = 2, .width = 80, .height = 2},
        {.kind = ControlKind::label, .text = "Word", .x = 40, .y = 0, .width = 20, .height = 8},
        {.kind = ControlKind::picture, .x = 60, .y = 16, .width = 8, .height = 16, .picture = &dark},
        {.kind = ControlKind::picture, .x = 40, .y = 16, .width = 4, .height = 8, .picture = &clear},
        {.kind = ControlKind::line, .x = 0, .y = 40, .width = 80, .height = 2},
    };
    Dialog dialog(layout, {});
    dialog.add_item(5, "Y25");
    dialog.add_item(5, "Y35");
    dialog.select(5, 0);
    // With its frame the dialog takes 22 columns and 8 of the 12 rows. Two rows stay free above,
    // the frame is on row 3 and the first row of content on 4. The dark picture at x 60, y 16 is
    // cell row 2, column 15, hence 6;17 on the screen.
    const ScreenSize screen{12, 22};  // the dialog's 20 x 6 cells and a frame: rows from 4, columns from 2
    const std::string closed = draw_dialog(dialog, -1, screen);
    // The line on the text's row is not drawn; the one on a row of its own is.
    EXPECT_EQ(closed.find("\x1b[4;2H\u2500"), std::string::npos) << closed;
    // This line has y 40, which is cell row 5 and screen row 9, with no text beside it.
    EXPECT_NE(closed.find("\x1b[9;2H\u2500"), std::string::npos) << closed;
    EXPECT_NE(closed.find("\x1b[4;2H[Y25\u25BE]"), std::string::npos) << closed;
    // Two cells across, two rows down, all dark; a clear picture is blank.
    EXPECT_NE(closed.find("\x1b[6;17H\u2588\u2588"), std::string::npos) << closed;
    EXPECT_NE(closed.find("\x1b[7;17H\u2588\u2588"), std::string::npos) << closed;
    EXPECT_NE(closed.find("\x1b[6;12H "), std::string::npos) << closed;
    EXPECT_EQ(closed.find("Y35"), std::string::npos) << closed;

    // The open list names its control by index, 0, not by its id, 5. Its items go on the rows
    // below the closed box, padded to the six cells of its width. The highlighted item is the one
    // in reverse video (\x1b[7m), although item 0 is still the selected one.
    const std::string open = draw_dialog(dialog, 0, screen, {.control = 0, .highlighted = 1});
    EXPECT_NE(open.find("\x1b[5;2HY25   "), std::string::npos) << open;
    EXPECT_NE(open.find("\x1b[6;2H\x1b[7mY35   "), std::string::npos) << open;
}

}  // namespace
}  // namespace platform::dialog
