// The string grid: a table of texts with fixed (title) rows, whole-row selection and the class
// library's rules for its sizes.
#pragma once

#include <QTableView>
#include <QTableWidget>
#include <stdexcept>
#include <string>

#include "gui/vcl/control.h"

namespace vcl {

// A grid operation the class library refuses, such as a fixed-row count not below the row count.
class EInvalidGridOperation : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// A rectangle in a control's client coordinates.
struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
};

using TSelectCellEvent = std::function<void(TObject* sender, int col, int row, bool& canSelect)>;

class TStringGrid : public TControl<QTableWidget> {
  public:
    explicit TStringGrid(QWidget* parent);

    int ColCount() const { return columnCount(); }
    void SetColCount(int n);
    int RowCount() const { return rowCount(); }
    // Cells of the rows that remain keep their texts; rows added are empty. A row count not
    // above the fixed-row count lowers the fixed-row count to leave one row.
    void SetRowCount(int n);
    int FixedRows() const { return fixedRows_; }
    // Throws EInvalidGridOperation for a count that is negative or not below the row count.
    void SetFixedRows(int n);

    void SetDefaultColWidth(int w);
    void SetDefaultRowHeight(int h);
    void SetColWidth(int col, int w);

    std::string Cell(int col, int row) const;
    void SetCell(int col, int row, const std::string& text);

    int Row() const { return row_; }
    // Moves the current row as the keyboard would: OnSelectCell is asked first.
    void SetRow(int row);
    // The cell under a point of the grid's client area, -1 and -1 outside the cells.
    void MouseToCell(int x, int y, int& col, int& row) const;
    void SetScrollBars(bool vertical);
    // A cell's rectangle in the grid's client coordinates; all 0 when the cell is out of view.
    TRect CellRect(int col, int row) const;
    // A point of the grid's client area (as the mouse events give it) on the screen.
    QPoint ClientToScreen(int x, int y) const;

    TSelectCellEvent OnSelectCell;

  protected:
    bool viewportEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    bool MoveTo(int col, int row);
    // Scrolls so that a movable row shows below the fixed rows.
    void ScrollToRow(int row);
    void PaintRow(int row);
    // The fixed rows stay at the top while the others scroll: a second view of the same cells,
    // laid over the top of the grid, shows them.
    void PlaceFixedRows();
    // Qt lines the last row up with the bottom edge at the end of the range, which leaves the
    // top row partly under the fixed rows; the grid always stands on a whole row instead.
    void StandOnWholeRow();
    int FixedRowsHeight() const;
    int MovableRowsPerPage() const;
    QTableView* fixedView_ = nullptr;
    int fixedRows_ = 0;
    int row_ = 0;
    int col_ = 0;
};

}  // namespace vcl
