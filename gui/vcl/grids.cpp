/*
 * Builds a string grid with fixed title rows on a Qt table, which has none of its own. A second
 * view on the same model, fixedView_, lies over the top of the viewport and shows the fixed rows
 * while the table scrolls beneath. Mouse, keys and SetRow all change the row through MoveTo, where
 * OnSelectCell may refuse. PlaceFixedRows must follow changes to row heights, column widths or the
 * fixed row count, and StandOnWholeRow keeps the scroll position on a row boundary.
 */
#include "gui/vcl/grids.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>
#include <algorithm>

namespace vcl {

TStringGrid::TStringGrid(QWidget* parent) : TControl<QTableWidget>(parent) {
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setMinimumSectionSize(0);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    setWordWrap(false);
    // Tab belongs to the form: it leaves the grid for the next control; arrows move in the grid.
    setTabKeyNavigation(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll bar's value is a row index (see StandOnWholeRow), whatever the style prefers.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setColumnCount(5);
    setRowCount(5);
    fixedRows_ = 1;
    row_ = 1;
    PaintRow(0);
    selectRow(row_);

    // It shares the grid's model, so cell texts need no copying, and it never scrolls, so its top
    // rows are the fixed ones.
    fixedView_ = new QTableView(this);
    fixedView_->setModel(model());
    fixedView_->horizontalHeader()->hide();
    fixedView_->verticalHeader()->hide();
    fixedView_->horizontalHeader()->setMinimumSectionSize(0);
    fixedView_->verticalHeader()->setMinimumSectionSize(0);
    fixedView_->setFrameShape(QFrame::NoFrame);
    fixedView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fixedView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fixedView_->setSelectionMode(QAbstractItemView::NoSelection);
    fixedView_->setFocusPolicy(Qt::NoFocus);
    fixedView_->setWordWrap(false);
    // Clicks go to the grid beneath, which maps them to the fixed rows itself.
    fixedView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Both are children of the grid; the overlay must be the upper one to cover the rows scrolled
    // beneath it.
    viewport()->stackUnder(fixedView_);
    connect(horizontalHeader(), &QHeaderView::sectionResized, fixedView_,
            [this](int col, int, int w) { fixedView_->setColumnWidth(col, w); });
    PlaceFixedRows();
}

void TStringGrid::SetColCount(int n) {
    setColumnCount(n);
    for (int r = 0; r < fixedRows_; ++r) PaintRow(r);
}

void TStringGrid::SetRowCount(int n) {
    if (n < 1) n = 1;
    // At least one movable row remains: with 3 fixed rows, a count of 2 leaves 1 fixed row and
    // puts row_ on 1.
    if (n <= fixedRows_) fixedRows_ = n - 1;
    const int old = rowCount();
    setRowCount(n);
    for (int r = old; r < n; ++r) setRowHeight(r, verticalHeader()->defaultSectionSize());
    if (row_ >= n) row_ = n - 1;
    if (row_ < fixedRows_) row_ = fixedRows_;
    selectRow(row_);
    PlaceFixedRows();
}

void TStringGrid::SetFixedRows(int n) {
    if (n < 0 || n >= rowCount())
        throw EInvalidGridOperation("Fixed row count must be less than row count");
    const int old = fixedRows_;
    fixedRows_ = n;
    // Goes up to the larger count, so that rows no longer fixed lose the title look: from 3 to 1,
    // rows 0 to 2 are painted again.
    for (int r = 0; r < std::max(old, n) && r < rowCount(); ++r) PaintRow(r);
    if (row_ < fixedRows_) row_ = fixedRows_;
    selectRow(row_);
    PlaceFixedRows();
}

void TStringGrid::SetDefaultColWidth(int w) {
    horizontalHeader()->setDefaultSectionSize(w);
    // The default alone serves columns added later; the loop also replaces widths that were set
    // singly.
    for (int c = 0; c < columnCount(); ++c) setColumnWidth(c, w);
}

void TStringGrid::SetDefaultRowHeight(int h) {
    verticalHeader()->setDefaultSectionSize(h);
    for (int r = 0; r < rowCount(); ++r) setRowHeight(r, h);
    PlaceFixedRows();
}

void TStringGrid::SetColWidth(int col, int w) {
    setColumnWidth(col, w);
    setColumnHidden(col, w <= 0);
    PlaceFixedRows();
}

std::string TStringGrid::Cell(int col, int row) const {
    const QTableWidgetItem* it = item(row, col);
    return it ? it->text().toStdString() : std::string();
}

void TStringGrid::SetCell(int col, int row, const std::string& text) {
    if (col < 0 || row < 0 || col >= columnCount() || row >= rowCount())
        throw EInvalidGridOperation("Grid index out of range");
    // Items are made on first use. A new one has Qt's default look and flags, so in a fixed row it
    // must be painted as a title.
    QTableWidgetItem* it = item(row, col);
    if (!it) {
        it = new QTableWidgetItem;
        setItem(row, col, it);
        if (row < fixedRows_) PaintRow(row);
    }
    it->setText(QString::fromStdString(text));
}

// Colour and flags belong to the items, so cells without one get an empty item here.
void TStringGrid::PaintRow(int row) {
    // Fixed rows look like titles and cannot be selected.
    const bool fixed = row < fixedRows_;
    for (int c = 0; c < columnCount(); ++c) {
        QTableWidgetItem* it = item(row, c);
        if (!it) {
            it = new QTableWidgetItem;
            setItem(row, c, it);
        }
        it->setBackground(fixed ? palette().button() : QBrush());
        it->setFlags(fixed ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    }
}

// Fixed rows and rows out of range are refused before the handler is asked. The handler runs
// before row_ and col_ change, so its refusal leaves the grid as it was. It is asked for the
// current row too, and a negative column becomes 0.
bool TStringGrid::MoveTo(int col, int row) {
    if (row < fixedRows_ || row >= rowCount()) return false;
    bool canSelect = true;
    if (OnSelectCell) Fire([&] { OnSelectCell(this, col, row, canSelect); });
    if (!canSelect) return false;
    row_ = row;
    col_ = col < 0 ? 0 : col;
    selectRow(row_);
    ScrollToRow(row_);
    return true;
}

// With 2 fixed rows at scroll position 5, rows 5 and 6 are covered. Going to row 6 sets the
// position to 4, which puts row 6 just below the fixed rows.
void TStringGrid::ScrollToRow(int row) {
    // The grid scrolls by whole rows; at scroll position v the rows v to v + fixedRows_ - 1 lie
    // under the fixed ones.
    if (row < verticalScrollBar()->value() + fixedRows_)
        verticalScrollBar()->setValue(row - fixedRows_);
    else
        scrollTo(model()->index(row, 0));
}

int TStringGrid::FixedRowsHeight() const {
    int h = 0;
    for (int r = 0; r < fixedRows_ && r < rowCount(); ++r) h += rowHeight(r);
    return h;
}

// A viewport of 210 pixels with one fixed row of 20 and a default height of 20 holds 190 / 20 = 9
// rows. The result is at least 1, so that a page key still moves in a very low grid.
int TStringGrid::MovableRowsPerPage() const {
    const int h = verticalHeader()->defaultSectionSize();
    return h > 0 ? std::max(1, (viewport()->height() - FixedRowsHeight()) / h) : 1;
}

void TStringGrid::PlaceFixedRows() {
    if (!fixedView_) return;  // the table lays itself out while it is being made
    const int h = FixedRowsHeight();
    for (int r = 0; r < fixedRows_ && r < rowCount(); ++r)
        fixedView_->setRowHeight(r, rowHeight(r));
    for (int c = 0; c < columnCount(); ++c) {
        fixedView_->setColumnWidth(c, columnWidth(c));
        fixedView_->setColumnHidden(c, isColumnHidden(c));
    }
    fixedView_->setShowGrid(showGrid());
    // The overlay takes the viewport's own origin, so a point or cell rectangle has the same
    // coordinates in both views; MouseToCell and CellRect rely on this.
    const QRect v = viewport()->geometry();
    fixedView_->setGeometry(v.x(), v.y(), v.width(), std::min(h, v.height()));
    fixedView_->setVisible(h > 0);
}

void TStringGrid::updateGeometries() {
    // Qt's layout comes first, since it may change the scroll bar and the header offset that the
    // next two steps read and correct.
    QTableWidget::updateGeometries();
    StandOnWholeRow();
    PlaceFixedRows();
}

void TStringGrid::scrollContentsBy(int dx, int dy) {
    QTableWidget::scrollContentsBy(dx, dy);
    StandOnWholeRow();
}

// Makes the header offset the start of the row that the scroll bar names: with rows of 20 pixels,
// value 3 gives offset 60. ScrollToRow's count of covered rows depends on this.
void TStringGrid::StandOnWholeRow() {
    QHeaderView* rows = verticalHeader();
    if (rows->count() == 0) return;
    const int top = std::min(verticalScrollBar()->value(), rows->count() - 1);
    const int offset = rows->sectionPosition(rows->logicalIndex(top));
    // Nothing to correct, so no repaint is asked for.
    if (rows->offset() == offset) return;
    rows->setOffset(offset);
    viewport()->update();
}

void TStringGrid::SetRow(int row) {
    MoveTo(col_, row);
}

// Takes viewport coordinates and gives -1 for both where no cell lies. With fixed rows 20 pixels
// high, y = 19 is looked up in the overlay and y = 20 in the grid.
void TStringGrid::MouseToCell(int x, int y, int& col, int& row) const {
    if (y >= 0 && y < FixedRowsHeight()) {
        // The fixed rows lie over whatever row has scrolled beneath them.
        const QModelIndex index = fixedView_->indexAt(QPoint(x, y));
        col = index.isValid() ? index.column() : -1;
        row = index.isValid() ? index.row() : -1;
        return;
    }
    const QModelIndex index = indexAt(QPoint(x, y));
    col = index.isValid() ? index.column() : -1;
    row = index.isValid() ? index.row() : -1;
}

void TStringGrid::SetScrollBars(bool vertical) {
    setVerticalScrollBarPolicy(vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

bool TStringGrid::viewportEvent(QEvent* e) {
    // The grid makes its own selection, so that OnSelectCell decides before the row changes.
    switch (e->type()) {
        case QEvent::MouseButtonPress: {
            auto* me = static_cast<QMouseEvent*>(e);
            const QPoint p = me->position().toPoint();
            int col, row;
            MouseToCell(p.x(), p.y(), col, row);
            // A press below the last row gives -1 and moves nothing, but still takes the focus and
            // reaches OnMouseDown. That handler runs after the move and so finds the new row.
            if (me->button() == Qt::LeftButton && row >= 0) MoveTo(col, row);
            setFocus();
            if (OnMouseDown)
                Fire([&] { OnMouseDown(this, ToMouseButton(me->button()), p.x(), p.y()); });
            // Qt's own press handling would select the row without asking OnSelectCell.
            return true;
        }
        case QEvent::MouseButtonDblClick:
            if (OnDblClick) Fire([&] { OnDblClick(this); });
            return true;
        // Kept from Qt as well, so that dragging does not change the selection.
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            return true;
        default:
            return QTableWidget::viewportEvent(e);
    }
}

void TStringGrid::keyPressEvent(QKeyEvent* e) {
    // Up and Down need no bounds, as MoveTo refuses rows out of range. Page steps are clamped, or
    // they would be refused near the ends: at row 95 of 100 with 9 per page, min(104, 99) goes to
    // row 99.
    switch (e->key()) {
        case Qt::Key_Up:
            MoveTo(col_, row_ - 1);
            break;
        case Qt::Key_Down:
            MoveTo(col_, row_ + 1);
            break;
        case Qt::Key_Home:
            MoveTo(col_, fixedRows_);
            break;
        case Qt::Key_End:
            MoveTo(col_, rowCount() - 1);
            break;
        case Qt::Key_PageDown:
            MoveTo(col_, std::min(row_ + MovableRowsPerPage(), rowCount() - 1));
            break;
        case Qt::Key_PageUp:
            MoveTo(col_, std::max(row_ - MovableRowsPerPage(), fixedRows_));
            break;
        default:
            QTableWidget::keyPressEvent(e);
    }
}

// Gives viewport coordinates, with right and bottom one past the cell: QRect's right() is the last
// pixel, so a cell 64 wide at 0 has right() 63 and yields 64. A row cut off by the lower edge
// still counts as in view.
TRect TStringGrid::CellRect(int col, int row) const {
    if (col < 0 || row < 0 || col >= columnCount() || row >= rowCount()) return TRect();
    const QModelIndex index = model()->index(row, col);
    if (row < fixedRows_) {
        const QRect r = fixedView_->visualRect(index);
        return r.isValid() ? TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1} : TRect();
    }
    // A row that has scrolled under the fixed rows is out of view as well.
    const QRect r = visualRect(index);
    if (!r.isValid() || r.top() < FixedRowsHeight() || !r.intersects(viewport()->rect()))
        return TRect();
    return TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

QPoint TStringGrid::ClientToScreen(int x, int y) const {
    return viewport()->mapToGlobal(QPoint(x, y));
}

}  // namespace vcl
