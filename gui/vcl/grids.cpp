#include "gui/vcl/grids.h"

#include <QHeaderView>
#include <QKeyEvent>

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
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setColumnCount(5);
    setRowCount(5);
    fixedRows_ = 1;
    row_ = 1;
    PaintRow(0);
    selectRow(row_);
}

void TStringGrid::SetColCount(int n) {
    setColumnCount(n);
    for (int r = 0; r < fixedRows_; ++r) PaintRow(r);
}

void TStringGrid::SetRowCount(int n) {
    if (n < 1) n = 1;
    if (n <= fixedRows_) fixedRows_ = n - 1;
    const int old = rowCount();
    setRowCount(n);
    for (int r = old; r < n; ++r) setRowHeight(r, verticalHeader()->defaultSectionSize());
    if (row_ >= n) row_ = n - 1;
    if (row_ < fixedRows_) row_ = fixedRows_;
    selectRow(row_);
}

void TStringGrid::SetFixedRows(int n) {
    if (n < 0 || n >= rowCount())
        throw EInvalidGridOperation("Fixed row count must be less than row count");
    const int old = fixedRows_;
    fixedRows_ = n;
    for (int r = 0; r < std::max(old, n) && r < rowCount(); ++r) PaintRow(r);
    if (row_ < fixedRows_) row_ = fixedRows_;
    selectRow(row_);
}

void TStringGrid::SetDefaultColWidth(int w) {
    horizontalHeader()->setDefaultSectionSize(w);
    for (int c = 0; c < columnCount(); ++c) setColumnWidth(c, w);
}

void TStringGrid::SetDefaultRowHeight(int h) {
    verticalHeader()->setDefaultSectionSize(h);
    for (int r = 0; r < rowCount(); ++r) setRowHeight(r, h);
}

void TStringGrid::SetColWidth(int col, int w) {
    setColumnWidth(col, w);
    setColumnHidden(col, w <= 0);
}

std::string TStringGrid::Cell(int col, int row) const {
    const QTableWidgetItem* it = item(row, col);
    return it ? it->text().toStdString() : std::string();
}

void TStringGrid::SetCell(int col, int row, const std::string& text) {
    if (col < 0 || row < 0 || col >= columnCount() || row >= rowCount())
        throw EInvalidGridOperation("Grid index out of range");
    QTableWidgetItem* it = item(row, col);
    if (!it) {
        it = new QTableWidgetItem;
        setItem(row, col, it);
        if (row < fixedRows_) PaintRow(row);
    }
    it->setText(QString::fromStdString(text));
}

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

bool TStringGrid::MoveTo(int col, int row) {
    if (row < fixedRows_ || row >= rowCount()) return false;
    bool canSelect = true;
    if (OnSelectCell) Fire([&] { OnSelectCell(this, col, row, canSelect); });
    if (!canSelect) return false;
    row_ = row;
    col_ = col < 0 ? 0 : col;
    selectRow(row_);
    scrollTo(model()->index(row_, 0));
    return true;
}

void TStringGrid::SetRow(int row) {
    MoveTo(col_, row);
}

void TStringGrid::MouseToCell(int x, int y, int& col, int& row) const {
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
            if (me->button() == Qt::LeftButton && row >= 0) MoveTo(col, row);
            setFocus();
            if (OnMouseDown)
                Fire([&] { OnMouseDown(this, ToMouseButton(me->button()), p.x(), p.y()); });
            return true;
        }
        case QEvent::MouseButtonDblClick:
            if (OnDblClick) Fire([&] { OnDblClick(this); });
            return true;
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            return true;
        default:
            return QTableWidget::viewportEvent(e);
    }
}

void TStringGrid::keyPressEvent(QKeyEvent* e) {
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
        default:
            QTableWidget::keyPressEvent(e);
    }
}

TRect TStringGrid::CellRect(int col, int row) const {
    if (col < 0 || row < 0 || col >= columnCount() || row >= rowCount()) return TRect();
    const QRect r = visualRect(model()->index(row, col));
    if (!r.isValid() || !r.intersects(viewport()->rect())) return TRect();
    return TRect{r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

QPoint TStringGrid::ClientToScreen(int x, int y) const {
    return viewport()->mapToGlobal(QPoint(x, y));
}

}  // namespace vcl
