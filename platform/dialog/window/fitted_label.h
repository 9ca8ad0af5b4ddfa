#pragma once
// A one-line static text that does not fit its place (a long path in a copy
// dialog's file line) shows its start and its end around an ellipsis, and
// the whole text as its tooltip, instead of losing its end at the right
// edge, where the file's name and the count of files stand. Taller texts and
// texts that fit are drawn as any label draws them.

#include <QLabel>

namespace kesta_window {

class FittedLabel final : public QLabel {
public:
    explicit FittedLabel(QWidget* parent) : QLabel(parent) {}

    void show_text(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool fits(const QString& text) const;
};

}  // namespace kesta_window
