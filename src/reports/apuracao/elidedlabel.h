#pragma once
// The label beside the nature box of the assessment registers (lbNatureza).
//
// It shows its text on one line and cuts it with "…" where it does not fit;
// its size does not follow its text, so a long nature name never makes the
// panel re-flow (the nature box keeps its width and no field moves). text()
// stays the whole text; the register puts the whole name in the tool tip.

#include <QLabel>

class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
