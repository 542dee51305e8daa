/*
 * Sets up the page, status and progress controls on top of their Qt widgets.
 */
#include "gui/vcl/comctrls.h"

namespace vcl {

TTabSheet* TPageControl::AddSheet(const std::string& caption) {
    auto* sheet = new TTabSheet(this);
    addTab(sheet, QString::fromStdString(caption));
    return sheet;
}

TStatusBar::TStatusBar(QWidget* parent) : TControl<QFrame>(parent), text_(new QLabel(this)) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    text_->setIndent(2);
}

// No layout holds the label, so each resize fits it inside the frame's border here.
void TStatusBar::resizeEvent(QResizeEvent* e) {
    QFrame::resizeEvent(e);
    text_->setGeometry(contentsRect());
}

TProgressBar::TProgressBar(QWidget* parent) : TControl<QProgressBar>(parent) {
    setRange(0, 100);
    setValue(0);
    setTextVisible(false);
}

}  // namespace vcl
