/*
 * Plays a user's gestures on the running main form: dialog answers are queued, fields filled, and
 * mouse and key events sent straight to the widgets through Qt. The gestures need the form that
 * SetUp starts. AddToGroup builds on DoubleClick, and left and right clicks share SendMouse, which
 * finds the point to hit.
 */
#include "gui/tests/project_fixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "gui/workbench/main_form.h"

// MaxSec gives Q3K10 four groups in its first mode and eight in its second, and Q3K21 two. The
// workbench is already running when this returns, so a test that needs another setup.ini has to
// reset app_, write the file and start again.
void ProjectEditorTest::SetUp() {
    WorkbenchTest::SetUp();
    WriteFile("setup.ini",
              "[System]\nSysChk=0\n"
              "[Y1]\nSymbol=Q3K10\nSize=65536\nVout=3\nCout=1\nPack=3\n"
              "[Y2]\nSymbol=Q3K21\nSize=20000\nCout=1\nPack=1\n"
              "[Z1]\nSymbol=QNONE\nCout=1\nPack=1\n");
    WriteFile("bin/1x1/1x1.ini", "[Global]\nMaxSec=4\n");
    WriteFile("bin/1x2/1x2.ini", "[Global]\nMaxSec=8\nOffset=1000\n");
    WriteFile("bin/2x1/2x1.ini", "[Global]\nMaxSec=2\nOffset=zz\n");
    StartWorkbench();
}

std::string ProjectEditorTest::MakeWave(const std::string& name, std::uint32_t dataSize,
                                        qelo::support::WaveLayout layout) {
    std::vector<std::uint8_t> samples(dataSize);
    // The cast keeps the low byte: sample 20 is 260 - 256 = 4.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 13);
    const std::vector<std::uint8_t> bytes = qelo::support::WaveBytes(layout, samples);
    WriteFile("waves/" + name, std::string(bytes.begin(), bytes.end()));
    return folder_ + "waves/" + name;
}

void ProjectEditorTest::AddFiles(const std::vector<std::string>& paths) {
    // The answer has to be queued before the click, which opens the dialog.
    desktop_.choices.push_back(paths);
    Form1->PMB_Add->Click();
}

void ProjectEditorTest::AddMute(const std::string& time) {
    Form1->PMB_AddMute->Click();
    Form1->LE_SilTime->SetText(time);
    Form1->BT_MuteTimeSet->Click();
}

void ProjectEditorTest::AddToGroup(int soundRow, int groupRow) {
    // The double click adds to the current group row, so that is selected first.
    Form1->SG_GrpList->SetRow(groupRow);
    DoubleClick(Form1->SG_FileList, soundRow);
}

std::vector<std::string> ProjectEditorTest::Row(vcl::TStringGrid* grid, int row) const {
    std::vector<std::string> cells;
    for (int c = 0; c < std::min(7, grid->ColCount()); ++c) cells.push_back(grid->Cell(c, row));
    return cells;
}

namespace {

// Returns where on the screen the mouse was.
QPoint SendMouse(vcl::TStringGrid* grid, QEvent::Type type, Qt::MouseButton button, int row) {
    // Scrolled into view first, so that the cell's rectangle lies within the viewport.
    grid->scrollTo(grid->model()->index(row, 0));
    const vcl::TRect r = grid->CellRect(0, row);
    const QPointF at((r.Left + r.Right) / 2.0, (r.Top + r.Bottom) / 2.0);
    const QPointF global = grid->viewport()->mapToGlobal(at);
    QMouseEvent e(type, at, global, button, button, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &e);
    return global.toPoint();
}

}  // namespace

bool ProjectEditorTest::RightClick(vcl::TStringGrid* grid, int row, vcl::TPopupMenu* menu) {
    // A menu still open from before would count as shown by this click.
    menu->hide();
    const QPoint mouse = SendMouse(grid, QEvent::MouseButtonPress, Qt::RightButton, row);
    const bool shown = menu->isVisible();
    // A menu opens where the mouse is.
    if (shown) {
        EXPECT_EQ(menu->PopupPoint(), mouse);
    }
    menu->hide();
    return shown;
}

void ProjectEditorTest::DoubleClick(vcl::TStringGrid* grid, int row) {
    SendMouse(grid, QEvent::MouseButtonPress, Qt::LeftButton, row);
    SendMouse(grid, QEvent::MouseButtonDblClick, Qt::LeftButton, row);
}

void ProjectEditorTest::KeyEnter(bool press, bool release) {
    if (press) {
        QKeyEvent e(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
        QApplication::sendEvent(Form1->LE_SilTime, &e);
    }
    if (release) {
        QKeyEvent e(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, "\r");
        QApplication::sendEvent(Form1->LE_SilTime, &e);
    }
}

// Column 5 holds six characters an item: I00011 is sound I0001 followed by its busy output flag.
std::string ProjectEditorTest::Items(int group) const {
    return Form1->SG_GrpList->Cell(5, group);
}
