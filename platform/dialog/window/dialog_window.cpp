/*
 * Builds one widget per control from the dialog's template, then keeps those widgets in step with
 * the dialog's state. Input runs the other way: a click, a choice, Escape, F1 or a close calls the
 * dialog and then settle_, which either ends the run or comes back through sync(). The handlers
 * here never change a control's widget or hide the window themselves, so the dialog's state stays
 * the one source of what is shown. widgets_ and the dialog's controls are matched by index, so
 * both must keep the template's order.
 */
#include "dialog_window.h"

#include "dialog_units.h"
#include "fitted_label.h"
#include "picture_pixmap.h"
#include "window_menu.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>

namespace kesta_window {
namespace {

using platform::dialog::ControlKind;
using platform::dialog::ControlState;
using platform::dialog::ControlTemplate;

// With both bits set the right edge wins, because it is tested last; with neither, the text starts
// at the left.
Qt::Alignment alignment_of(std::uint32_t style) {
    Qt::Alignment across = Qt::AlignLeft;
    if ((style & platform::dialog::style_center) != 0) across = Qt::AlignHCenter;
    if ((style & platform::dialog::style_right) != 0) across = Qt::AlignRight;
    return across | Qt::AlignTop;
}

QString text_of(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

DialogWindow::DialogWindow(platform::dialog::ShownDialog& dialog, std::function<void()> settle)
    : dialog_(dialog), settle_(std::move(settle)) {
    const platform::dialog::DialogTemplate& layout = dialog.layout();
    setObjectName(QStringLiteral("dialog_%1").arg(layout.id));
    setWindowTitle(text_of(layout.caption));
    setModal(true);
    // A frame without a system menu has no close box either; the window
    // manager's close still comes as a close event.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (layout.system_menu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    setWindowFlags(flags);
    if (layout.icon != nullptr) setWindowIcon(icon_of(*layout.icon));
    // The font is set before anything is measured, so that the units come from the font the child
    // widgets inherit. With a base width of 6 and a base height of 13 pixels, a control of 50 x 14
    // units becomes (300 + 2) / 4 = 75 by (182 + 4) / 8 = 23 pixels.
    setFont(dialog_font(layout));
    const DialogUnits units(font());
    setFixedSize(units.across(layout.width), units.down(layout.height));
    for (const ControlTemplate& control : layout.controls) {
        QRect place = units.place(control);
        QWidget* made = make_control(control, place);
        // A drop-down list's height in the template is that of its open
        // list; the closed box is as tall as its font needs.
        if (control.kind == ControlKind::combo_box) place.setHeight(made->sizeHint().height());
        made->setGeometry(place);
        if (control.id != platform::dialog::no_id) made->setObjectName(control_name(control.id));
        widgets_.push_back(made);
    }
    // The order matters: add_keys() looks at menu_ to decide on Alt+Space, and sync() needs
    // widgets_ filled. The first sync() puts in the texts, ranges and items that make_control()
    // leaves out.
    menu_ = make_window_menu(*this, dialog_, settle_);
    add_keys();
    sync();
}

void DialogWindow::add_keys() {
    auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] {
        dialog_.help();
        settle_();
    });
    // Without a window menu Alt+Space is left unbound, so the lambda below can use menu_
    // unchecked.
    if (menu_ == nullptr) return;
    auto* menu = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this);
    connect(menu, &QShortcut::activated, this, [this] { menu_->popup(mapToGlobal(QPoint(0, 0))); });
}

// The widgets are children of this window, which deletes them; widgets_ only points at them. The
// handlers capture the id by value and so do not depend on the control reference after this call.
// `place` is needed for pictures alone, whose drawing is scaled here.
QWidget* DialogWindow::make_control(const ControlTemplate& control, const QRect& place) {
    const int id = control.id;
    switch (control.kind) {
        case ControlKind::button: {
            auto* button = new QPushButton(this);
            // Auto-default lets Enter press whichever button has the focus; strong focus lets both
            // Tab and a click give it.
            button->setAutoDefault(true);
            button->setFocusPolicy(Qt::StrongFocus);
            connect(button, &QPushButton::clicked, this, [this, id] {
                dialog_.press(id);
                settle_();
            });
            return button;
        }
        case ControlKind::progress: {
            auto* bar = new QProgressBar(this);
            bar->setTextVisible(false);
            return bar;
        }
        case ControlKind::line: {
            auto* line = new QFrame(this);
            line->setFrameShape(QFrame::HLine);
            line->setFrameShadow(QFrame::Sunken);
            return line;
        }
        case ControlKind::combo_box: {
            auto* combo = new QComboBox(this);
            combo->setFocusPolicy(Qt::StrongFocus);
            // activated comes from the user's choice only, not from setCurrentIndex(), so
            // sync_control() can set the selection without it being reported back as a new choice.
            connect(combo, &QComboBox::activated, this, [this, id](int index) {
                dialog_.choose(id, index);
                settle_();
            });
            return combo;
        }
        case ControlKind::picture: {
            auto* picture = new QLabel(this);
            picture->setAlignment(Qt::AlignCenter);
            // Done once, as sync_control() leaves pictures alone. The box is the template's, and a
            // control without a drawing stays an empty label.
            if (control.picture != nullptr) picture->setPixmap(fitted(pixmap_of(*control.picture), place.size()));
            return picture;
        }
        case ControlKind::animation:
            // Nothing to draw without a clip: the place stays empty.
            return new QLabel(this);
        case ControlKind::label: {
            auto* label = new FittedLabel(this);
            label->setTextFormat(Qt::PlainText);
            label->setAlignment(alignment_of(control.style));
            return label;
        }
    }
    // A kind outside the cases still gets a plain widget, so that widgets_ has no gap and later
    // indexes still match their controls.
    return new QWidget(this);
}

// Cheap to call after every event: an unchanged version returns at once. synced_version_ starts at
// the largest value, so the constructor's call does not take the fresh widgets for up to date.
void DialogWindow::sync() {
    if (dialog_.state_version() == synced_version_) return;
    synced_version_ = dialog_.state_version();
    const std::vector<ControlState>& controls = dialog_.controls();
    for (std::size_t i = 0; i < controls.size() && i < widgets_.size(); ++i) sync_control(controls[i], widgets_[i]);
}

// The casts rest on make_control() having made that widget type for the same kind, so a change to
// one switch needs the same change in the other.
void DialogWindow::sync_control(const ControlState& state, QWidget* widget) {
    widget->setEnabled(state.enabled);
    widget->setVisible(state.visible);
    switch (state.layout->kind) {
        case ControlKind::label:
            static_cast<FittedLabel*>(widget)->show_text(text_of(state.text));
            break;
        case ControlKind::button:
            static_cast<QPushButton*>(widget)->setText(text_of(state.text));
            break;
        case ControlKind::progress: {
            auto* bar = static_cast<QProgressBar*>(widget);
            // A range may be given high end first, and QProgressBar ignores a value outside its
            // range, so both are put in order here: a range of 100 to 0 with position 130 becomes
            // 0 to 100 showing 100.
            const int low = std::min(state.range_low, state.range_high);
            const int high = std::max(state.range_low, state.range_high);
            bar->setRange(low, high);
            bar->setValue(std::clamp(state.position, low, high));
            break;
        }
        case ControlKind::combo_box: {
            auto* combo = static_cast<QComboBox*>(widget);
            QStringList items;
            for (const std::string& item : state.items) items << text_of(item);
            QStringList shown;
            for (int i = 0; i < combo->count(); ++i) shown << combo->itemText(i);
            // The list is refilled only when its texts differ, so a change elsewhere in the dialog
            // does not rebuild it.
            if (items != shown) {
                combo->clear();
                combo->addItems(items);
            }
            // Set after the refill, because filling an empty combo box makes its first item
            // current. An index of -1 shows no item as chosen.
            combo->setCurrentIndex(state.selection);
            break;
        }
        case ControlKind::animation:
        case ControlKind::line:
        case ControlKind::picture:
            break;
    }
}

// QDialog calls this for Escape. The base version, which would hide the window, is left out: the
// dialog may answer Escape without ending.
void DialogWindow::reject() {
    dialog_.escape();
    settle_();
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) {
    if (menu_ == nullptr) {
        event->ignore();
        return;
    }
    event->accept();
    menu_->popup(event->globalPos());
}

// QDialog's own handler would turn a close into reject(); replacing it keeps a close apart from
// Escape, as the dialog has a separate call for each.
void DialogWindow::closeEvent(QCloseEvent* event) {
    // The window stays until the dialog ends; the dialog decides what a close means.
    event->ignore();
    dialog_.close();
    settle_();
}

}  // namespace kesta_window
